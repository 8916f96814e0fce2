/*
 * Follows the internal tracker from single calls to the batches the local server stores. Records
 * collect in a buffer that is posted when it is long enough, when its timer runs out, when the app
 * goes to the background or on flush(), provided the server address is known and the tracker is
 * switched on. startTrackers() leaves the start view in the buffer, so many counts below are one
 * higher than the calls made. Buffer times run on the manual clock, while the HTTP answers take
 * real time and are awaited with waitBatches() or waitFor().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "Main.h"
#include "TrackerFixture.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/runtime/Runtime.h"
#include "support/TempDir.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using Internal = TrackerFixture;

// Gives "category/action" for each record in batch order. at() throws on a missing key, so a
// malformed record fails the test instead of passing unseen.
std::vector<std::string> actions(const Value& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.at("category").get<std::string>() + "/" + e.at("action").get<std::string>());
    return out;
}

// Nests the count as game.global.nbGames, the place in the player statistics where the tracker
// looks for it.
ZKTrackerAPI::Player loggedIn(Value userId, double nbGames) {
    return {true, std::move(userId), {{"game", {{"global", {{"nbGames", nbGames}}}}}}};
}

}  // namespace

TEST_F(Internal, FifthCallPostsOneBatchOfFive) {
    startTrackers();  // ("app", "start") waits in the buffer: no server is known yet
    // The limits are stored as text and take effect in the init() that configure() ends with.
    configure({{"tracker.zk.max_buffer_length", "5"}, {"tracker.zk.max_buffer_time", "10000"}});
    TrackerAPI::trackView("page", "enter", "loading");
    TrackerAPI::trackEvent("homePage", "click", "video");
    TrackerAPI::trackView("page", "enter", "home");
    // The start view and the three calls above make 4, one short of the limit.
    EXPECT_EQ(internal().buffer().size(), 4u);
    EXPECT_TRUE(nothingPosted());

    TrackerAPI::trackEvent("app", "mute", "sound");
    EXPECT_TRUE(internal().buffer().empty());  // emptied as the post starts
    // 0 means no flush is scheduled: a post caused by the length also ends the wait for the time
    // limit.
    EXPECT_EQ(internal().flushTimer(), 0u);
    ASSERT_TRUE(waitBatches(1));
    auto batches = stats->batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(actions(batches[0].events),
              (std::vector<std::string>{"app/start", "page/enter", "homePage/click", "page/enter", "app/mute"}));
    EXPECT_EQ(batches[0].events[0]["type"], "view");
    EXPECT_EQ(batches[0].events[2]["type"], "event");
}

TEST_F(Internal, SingleCallPostsAfterTheBufferTime) {
    // Before the trackers read the configuration they keep to their built-in 5000 ms.
    struct Case {
        bool init;
        // Null leaves the configuration as it is, so the second case runs on the default used once
        // init() has read it.
        Value setting;
        double wait;
    };
    const Case cases[] = {{false, nullptr, 5000}, {true, nullptr, 10000}, {true, "2500", 2500}};
    startTrackers();
    setServerUrl();
    internal().flush();  // ("app", "start") out of the way
    ASSERT_TRUE(waitBatches(1));
    std::size_t batches = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        if (!c.setting.is_null()) Config::setValue("tracker.zk.max_buffer_time", c.setting);
        if (c.init) TrackerAPI::init();
        TrackerAPI::trackView("popup", "show", "invite");
        // Stops 1 ms short and then takes the last one: with 5000, nothing leaves at 4999 and the
        // batch goes at 5000.
        stage->advance(c.wait - 1);
        EXPECT_EQ(internal().buffer().size(), 1u);
        EXPECT_TRUE(nothingPosted());
        stage->advance(1);
        EXPECT_TRUE(internal().buffer().empty());
        ASSERT_TRUE(waitBatches(++batches));
        EXPECT_EQ(stats->batches().back().events.size(), 1u);
    }
}

TEST_F(Internal, ShortBufferPostsEveryCall) {
    startTrackers();
    // With a limit of 1 or less, the first record already fills the buffer, and zero or negative
    // limits don't turn posting off. In the first round the waiting start view goes along, so
    // batches are counted here and not records.
    for (const char* length : {"1", "0", "-3"}) {
        SCOPED_TRACE(length);
        configure({{"tracker.zk.max_buffer_length", length}});
        const std::size_t before = stats->count();
        TrackerAPI::trackEvent("tuto", "click", "answer");
        EXPECT_TRUE(internal().buffer().empty());
        ASSERT_TRUE(waitBatches(before + 1));
    }
}

TEST_F(Internal, GoingToTheBackgroundFlushes) {
    startTrackers();
    configure();
    TrackerAPI::trackView("page", "enter", "home");
    // true reports the app in front and posts nothing; false reports it going to the background.
    Main::onAppStatus.dispatch(true);
    EXPECT_EQ(internal().buffer().size(), 2u);
    Main::onAppStatus.dispatch(false);
    EXPECT_TRUE(internal().buffer().empty());
    EXPECT_EQ(internal().flushTimer(), 0u);
    ASSERT_TRUE(waitBatches(1));
    EXPECT_EQ(actions(stats->batches()[0].events), (std::vector<std::string>{"app/start", "page/enter"}));

    // An empty buffer posts nothing.
    Main::onAppStatus.dispatch(false);
    EXPECT_TRUE(nothingPosted());
    EXPECT_EQ(stats->count(), 1u);
}

TEST_F(Internal, RecordsWaitForTheServerAddress) {
    startTrackers();
    // Five calls and the start view make the six records expected below.
    for (int i = 0; i < 5; ++i) TrackerAPI::trackView("tuto", "next", "step/" + std::to_string(i), i);
    stage->advance(6000);  // the flush timer ran too
    EXPECT_EQ(internal().buffer().size(), 6u);
    EXPECT_TRUE(nothingPosted());

    configure();
    // The records held back go out together with this one, oldest first: 6 + 1 = 7, with the start
    // at index 0 and this view at index 6.
    TrackerAPI::trackView("page", "enter", "landing");
    ASSERT_TRUE(waitBatches(1));
    const auto events = stats->batches()[0].events;
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0]["category"], "app");
    EXPECT_EQ(events[0]["action"], "start");
    EXPECT_EQ(events[6]["label"], "landing");
}

TEST_F(Internal, SwitchedOffBuffersAndPostsNothing) {
    startTrackers();
    configure({{"tracker.zk.max_buffer_length", "3"}});
    TrackerAPI::trackView("page", "enter", "home");  // 2 records
    // This switch is looked up at each call and needs no init(), unlike the buffer limits.
    Config::setValue("tracker.internal", "false");
    // If recorded, these would bring the buffer from 2 to 6 and pass the limit of 3.
    for (int i = 0; i < 4; ++i) TrackerAPI::trackEvent("homePage", "click", "replay");
    Main::onAppStatus.dispatch(false);
    stage->advance(20000);
    EXPECT_EQ(internal().buffer().size(), 2u);  // kept, nothing added
    EXPECT_TRUE(nothingPosted());

    // Upper case counts as on too. Switching on posts nothing by itself; the next move to the
    // background sends the two records kept from before.
    Config::setValue("tracker.internal", "TRUE");
    Main::onAppStatus.dispatch(false);
    ASSERT_TRUE(waitBatches(1));
    EXPECT_EQ(actions(stats->batches()[0].events), (std::vector<std::string>{"app/start", "page/enter"}));
}

// Calls of the "game" category are dropped when the player is logged in and has played more games
// than the limit. An unknown player, one not logged in or one without statistics is let through.
TEST_F(Internal, GameCallsStopOncePlayedGamesPassTheLimit) {
    struct Case {
        const char* what;
        Value maxGames;  // null: the default
        std::optional<ZKTrackerAPI::Player> player;
        bool gameAccepted;
    };
    // Without a setting the limit acts as 0, so one game is already too many. With 5, a player
    // with 5 games still passes and one with 6 does not. -1 wraps to the largest 32-bit unsigned
    // number, 4294967295, which is above the 4000000000 games of the last case.
    const Case cases[] = {
        {"before login", nullptr, std::nullopt, true},
        {"not logged in, many games", nullptr, ZKTrackerAPI::Player{false, 1, loggedIn(1, 50).stats}, true},
        {"logged in, no games yet", nullptr, loggedIn(1, 0), true},
        {"logged in, statistics missing", nullptr, ZKTrackerAPI::Player{true, 1, nullptr}, true},
        {"logged in, one game", nullptr, loggedIn(1, 1), false},
        {"at the limit", "5", loggedIn(1, 5), true},
        {"over the limit", "5", loggedIn(1, 6), false},
        {"negative limit", "-1", loggedIn(1, 4'000'000'000.0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.maxGames.is_null()) Config::deleteValue("tracker.zk.max_games");
        else Config::setValue("tracker.zk.max_games", c.maxGames);
        // Setup takes effect in the first round only and the buffer keeps growing, so the check
        // below compares sizes. init() is what reads the new limit each time.
        startTrackers();
        TrackerAPI::init();  // no server: everything stays in the buffer
        // The lambda holds its own copy of the player, so the static source keeps no reference
        // into this test's table.
        ZKTrackerAPI::playerSource = c.player ? std::function<ZKTrackerAPI::Player()>([p = *c.player] { return p; })
                                              : nullptr;
        const std::size_t before = internal().buffer().size();
        TrackerAPI::trackView("game", "start");
        TrackerAPI::trackEvent("game", "click", "answer", 2);
        TrackerAPI::trackView("page", "enter", "game");  // other categories always go
        EXPECT_EQ(internal().buffer().size() - before, c.gameAccepted ? 3u : 1u);
    }
    EXPECT_EQ(internal().maxGames(), std::numeric_limits<std::uint32_t>::max());
}

TEST_F(Internal, RecordCarriesLabelValueAndExtraOnlyWhenGiven) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string label;
        double value;
        Value extra;
        Value expected;  // beyond type, category, action and ts
    };
    // NaN leaves the value out, but 0 is recorded, unlike in the path text. The extra travels as
    // JSON text inside the record, not as a nested object.
    const Case cases[] = {
        {"", nan, nullptr, Value::object()},
        {"rewards", 0, nullptr, {{"label", "rewards"}, {"value", 0}}},
        {"", 2.5, nullptr, {{"value", 2.5}}},
        {"", 7, {{"mode", 3}, {"b", "x"}}, {{"value", 7}, {"extra", "{\"mode\":3,\"b\":\"x\"}"}}},
    };
    startTrackers();
    // A high limit keeps the start view and the four events together until flush().
    configure({{"tracker.zk.max_buffer_length", "100"}});
    stage->advance(0.75);  // the stamp is the frame clock in whole ms
    // No frame passes between this line and the calls below, so the four events share this stamp.
    const auto ts = static_cast<std::int64_t>(std::floor(Updater::totalTime()));
    for (const auto& c : cases) TrackerAPI::trackEvent("game", "click", c.label, c.value, c.extra);
    internal().flush();
    ASSERT_TRUE(waitBatches(1));
    const auto events = stats->batches()[0].events;
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Value expected = {{"type", "event"}, {"category", "game"}, {"action", "click"}, {"ts", ts}};
        expected.update(cases[i].expected);
        // Index 0 is the start view, so case i is found at i + 1.
        EXPECT_EQ(events[i + 1], expected) << i;
    }
}

TEST_F(Internal, BatchFieldsAndNoSharedHeaders) {
    // A header set on the call layer for its own calls; the end of the test checks that batches go
    // without it.
    CallManager::addHeader("authKey", "player-key");
    bool idLoaded = false;
    // The device id arrives through a callback. Waiting for it first makes sure the batches carry
    // the id compared below.
    Device::loadInfo([&] { idLoaded = true; });
    ASSERT_TRUE(waitFor([&] { return idLoaded; }));
    startTrackers();
    configure();

    struct Case {
        std::optional<ZKTrackerAPI::Player> player;
        Value userId;  // null: no field
        std::string nbGames;
    };
    // Without a player there is no userId field at all, while nbGames is still sent as "0". The
    // number 42 arrives as text.
    const Case cases[] = {{std::nullopt, nullptr, "0"}, {loggedIn(42, 3), "42", "3"}};
    std::size_t n = 0;
    for (const auto& c : cases) {
        ZKTrackerAPI::playerSource = c.player ? std::function<ZKTrackerAPI::Player()>([p = *c.player] { return p; })
                                              : nullptr;
        // Moves the clock so that each batch has a stamp of its own; tracking and flushing then
        // happen within the same frame.
        stage->advance(250);
        const auto ts = std::to_string(static_cast<std::int64_t>(std::floor(Updater::totalTime())));
        TrackerAPI::trackView("page", "enter", "home");
        internal().flush();
        ASSERT_TRUE(waitBatches(++n));
        const auto batch = stats->batches().back();
        std::vector<std::string> names;
        for (const auto& [name, value] : batch.fields) names.push_back(name);
        std::vector<std::string> expected = {"ts", "userId", "hardDeviceId", "sessionId", "provider", "platform",
                                             "nbGames", "events"};
        // userId is the second name in the list. The names are compared in order, so moving a
        // field in the form fails here too.
        if (c.userId.is_null()) expected.erase(expected.begin() + 1);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(batch.field("ts"), ts);
        if (!c.userId.is_null()) {
            EXPECT_EQ(batch.field("userId"), c.userId.get<std::string>());
        }
        EXPECT_EQ(batch.field("hardDeviceId"), Device::id());
        EXPECT_FALSE(Device::id().empty());
        EXPECT_EQ(batch.field("sessionId"), TrackerAPI::sessionId());
        EXPECT_EQ(batch.field("provider"), "Radova");
        EXPECT_EQ(batch.field("platform"), "DESKTOP");
        EXPECT_EQ(batch.field("nbGames"), c.nbGames);
    }
    for (const auto& request : server->requests(ZKTrackerAPI::PATH)) {
        EXPECT_FALSE(request.header("authKey"));
        EXPECT_FALSE(request.header("clientVersion"));
    }
}

TEST_F(Internal, BatchUnderWayIsNotCutOffByTheNext) {
    // Atomic because the route counts on the server's side while the test goes on stepping frames.
    std::atomic<int> answered{0};
    // Takes the place of the normal route but still hands the batch to the store. The 300 ms pause
    // keeps the first batch open while the second one starts.
    server->routes().post(server::StatsRoutes::PATH, [this, &answered](const server::ServerRequest& request) {
        server->sleepFor(std::chrono::milliseconds(300));
        auto answer = stats->track(request);
        ++answered;
        return answer;
    });
    startTrackers();
    configure({{"tracker.zk.max_buffer_length", "1"}});
    TrackerAPI::trackView("page", "enter", "home");  // the buffered start goes with it
    TrackerAPI::trackEvent("homePage", "click", "replay");
    // Each batch under way holds a request object of its own; sharing one would break off the
    // earlier post.
    EXPECT_EQ(internal().batchesUnderWay(), 2);
    EXPECT_EQ(internal().requestObjects(), 2u);

    ASSERT_TRUE(waitFor([&] { return internal().batchesUnderWay() == 0; }));
    EXPECT_EQ(answered, 2);
    const auto batches = stats->batches();
    ASSERT_EQ(batches.size(), 2u);
    // The first batch has 2 records and the second has 1. Only the sum is checked, since either
    // may arrive first.
    EXPECT_EQ(batches[0].events.size() + batches[1].events.size(), 3u);

    // A free request object is taken again.
    TrackerAPI::trackView("page", "enter", "game");
    ASSERT_TRUE(waitBatches(3));
    EXPECT_EQ(internal().requestObjects(), 2u);
}

TEST_F(Internal, BatchesGoAroundTheCallLayer) {
    // A tester with the network lag on: calls wait 1500 ms on the clock, batches do not.
    zolkavra::test::TempDir dir;
    // The data directory is set before LocalStorage::setup(), so the lag option is stored under
    // the temporary directory.
    platform::Runtime::get().dataDir = dir.path();
    LocalStorage::setup("TrackerLagTest");
    Config::setTrusted(true);
    LocalStorage::setGlobalOption("_lag", true);
    CallManager::addHeader("clientVersion", "1.2");
    startTrackers();
    configure();
    internal().flush();
    EXPECT_EQ(internal().batchesUnderWay(), 1);
    // The call layer does not count the batch, which is why nothingPosted() in the fixture looks
    // at both numbers.
    EXPECT_EQ(CallManager::runningCalls(), 0u);
    // Frames without time passing: only a request that is not held back arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (internal().batchesUnderWay() > 0 && std::chrono::steady_clock::now() < deadline) {
        platform::waitHttp(20);
        stage->advance(0);
    }
    ASSERT_EQ(stats->count(), 1u);
    EXPECT_EQ(CallManager::stats.nbCalls, 0);
    const auto request = server->requests(ZKTrackerAPI::PATH).at(0);
    EXPECT_FALSE(request.header("clientVersion"));
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
}

TEST_F(Internal, APostThatNeverEndsIsCutAfterThirtySeconds) {
    server->routes().post(server::StatsRoutes::PATH, [this](const server::ServerRequest&) {
        // Sleeps well past the timeout, so the tracker has to end the request itself.
        server->sleepFor(std::chrono::seconds(60));
        return server::ServerAnswer::json({{"success", true}});
    });
    startTrackers();
    configure();
    internal().flush();
    // The request must have reached the server before the clock jumps. This wait steps 1 ms
    // frames, which already count towards the timeout, so the next check stops 100 ms short of it.
    ASSERT_TRUE(waitFor([&] { return !server->requests(ZKTrackerAPI::PATH).empty(); }));
    stage->advance(ZKTrackerAPI::POST_TIMEOUT_MS - 100);
    EXPECT_EQ(internal().batchesUnderWay(), 1);
    stage->advance(100);
    EXPECT_EQ(internal().batchesUnderWay(), 0);
    // Its request object carries the next batch.
    TrackerAPI::trackView("page", "enter", "home");
    internal().flush();
    // Still one object: the request that was cut off is free again and was reused, not replaced.
    EXPECT_EQ(internal().requestObjects(), 1u);
}

TEST_F(Internal, TheLargestBatchIsTakenAndBiggerFlushesAreSplit) {
    startTrackers();
    // Far above the largest case, so the 250 records wait for flush() and don't leave early by
    // length.
    configure({{"tracker.zk.max_buffer_length", "1000"}});
    internal().flush();  // ("app", "start") out of the way
    ASSERT_TRUE(waitBatches(1));
    struct Case {
        std::size_t records;
        std::vector<std::size_t> batches;
    };
    // A flush is cut into parts of at most MAX_BATCH_RECORDS: 100 records fit in one batch, and
    // 250 become 100, 100 and 50.
    const Case cases[] = {{50, {50}}, {ZKTrackerAPI::MAX_BATCH_RECORDS, {100}}, {250, {100, 100, 50}}};
    std::size_t expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        // The quotes, slash and ampersand in the label have to survive both the JSON text and the
        // form encoding around it.
        for (std::size_t i = 0; i < c.records; ++i)
            TrackerAPI::trackEvent("popupEndGame", "click", "replay/\"quoted\" & more", static_cast<double>(i),
                                   {{"mode", 3}, {"zone", "answer-" + std::to_string(i)}, {"ok", true}});
        internal().flush();
        // The store keeps all earlier batches, so the total runs 1, 2, 3 and then 6.
        expected += c.batches.size();
        ASSERT_TRUE(waitBatches(expected));
        const auto batches = stats->batches();
        ASSERT_EQ(batches.size(), expected);
        // The parts of one flush go side by side and may arrive in any order.
        std::vector<std::size_t> sizes;
        // Looks at the newest batches only: for 250 records these are indexes 3 to 5.
        for (std::size_t b = expected - c.batches.size(); b < expected; ++b) sizes.push_back(batches[b].events.size());
        std::sort(sizes.begin(), sizes.end());
        auto wanted = c.batches;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(sizes, wanted);
    }
}

TEST_F(Internal, BatchSkipsTheCallQueue) {
    // Every pooled loader is busy and the queue is full: the batch goes all the same.
    CallManager::setup(server->baseUrl(), 2, 10000, nullptr, nullptr, 1);
    // Two calls take the two loaders and the third fills the single place in the queue.
    for (int i = 0; i < 3; ++i) CallManager::httpGet("test/slow", {{"ms", 3000}});
    ASSERT_EQ(CallManager::queueLength(), 1u);
    startTrackers();
    configure();
    internal().flush();
    EXPECT_EQ(internal().batchesUnderWay(), 1);
    ASSERT_TRUE(waitFor([&] { return stats->count() == 1; }));
    EXPECT_EQ(CallManager::queueLength(), 1u);  // the slow call still holds the pool
}

TEST_F(Internal, FailedBatchIsNotSentAgain) {
    startTrackers();
    configure();
    // Set after configure() and before the flush, so the one post of this test meets the 500. This
    // route stores nothing, which is why the end counts requests and not batches.
    server->routes().post(server::StatsRoutes::PATH,
                          [](const server::ServerRequest&) { return server::ServerAnswer::text("oops", 500); });
    Main::onAppStatus.dispatch(false);
    ASSERT_TRUE(waitFor([&] { return internal().batchesUnderWay() == 0; }));
    // The buffer is emptied when the post starts and is not refilled on failure, so the records of
    // a failed batch are dropped. That leaves the second move to the background nothing to send.
    EXPECT_TRUE(internal().buffer().empty());
    Main::onAppStatus.dispatch(false);
    EXPECT_TRUE(nothingPosted());
    EXPECT_EQ(server->requests(ZKTrackerAPI::PATH).size(), 1u);
}

TEST_F(Internal, ReadsItsLimitsFromTheServerConfiguration) {
    bool loaded = false;
    Config::load(server->baseUrl() + "config", nullptr, [&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    startTrackers();
    // The configuration is already loaded, but setup() does not read the limits: the built-in ones
    // hold until init().
    EXPECT_EQ(internal().maxBufferLength(), ZKTrackerAPI::DEFAULT_MAX_BUFFER_LENGTH);
    EXPECT_EQ(internal().maxBufferTime(), ZKTrackerAPI::DEFAULT_MAX_BUFFER_TIME);
    TrackerAPI::init();
    EXPECT_EQ(internal().maxGames(), 1000u);
    EXPECT_EQ(internal().maxBufferLength(), 5);
    EXPECT_EQ(internal().maxBufferTime(), 10000);
    // The server address came with the loaded configuration too, so the batch leaves without
    // setServerUrl().
    Main::onAppStatus.dispatch(false);
    ASSERT_TRUE(waitBatches(1));
    EXPECT_EQ(stats->batches()[0].events[0]["action"], "start");
}
