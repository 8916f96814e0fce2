/*
 * Checks when the GameAnalytics tracker starts, what it is configured with and which calls it
 * turns into progressions. The settings come from Config and are read by TrackerAPI::init(), so
 * each test stores them first and then looks at the recorded service calls. That record grows
 * through a whole test, which is why the tests note its size and compare what was added. The log
 * is searched for the secret along the way.
 */
#include <gtest/gtest.h>

#include "Main.h"
#include "TrackerFixture.h"
#include "classes/tracker/GameAnalyticsTrackerAPI.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/runtime/AnalyticsServices.h"
#include "support/TempDataDir.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using GameAnalytics = platform::AnalyticsServices::GameAnalytics;

constexpr const char* SECRET = "s3cr3t-9f8e7d";

// tracker() casts without a check, relying on NAME belonging to this tracker class and on
// startTrackers() having run. ops() lists the names of the whole record, earlier cases included.
struct GameAnalyticsTracker : TrackerFixture {
    static GameAnalyticsTrackerAPI& tracker() {
        return *static_cast<GameAnalyticsTrackerAPI*>(TrackerAPI::getTracker(GameAnalyticsTrackerAPI::NAME));
    }
    static std::vector<std::string> ops() {
        std::vector<std::string> out;
        for (const auto& call : GameAnalytics::calls()) out.push_back(call.op);
        return out;
    }
    static bool logHoldsSecret() { return Log::bufferToString().find(SECRET) != std::string::npos; }
};

}  // namespace

TEST_F(GameAnalyticsTracker, RunsOnlyWithItsConfiguration) {
    struct Case {
        const char* what;
        Value config;  // null: absent
        bool startFails;
        std::vector<std::string> ops;
        bool enabled;
    };
    const std::string good = std::string(R"({"appId":"game-key-1","appSecret":")") + SECRET + "\"}";
    // One tracker goes through these cases in turn, so each init() has to replace the outcome of
    // the one before: "start fails" must switch off a tracker that was enabled. The settings may
    // be JSON text or a record. The "not JSON" text lacks its closing quote and brace.
    const Case cases[] = {
        {"absent", nullptr, false, {}, false},
        {"key and secret", good, false, {"configure", "start"}, true},
        {"as a record", Value{{"appId", "game-key-1"}, {"appSecret", SECRET}}, false, {"configure", "start"}, true},
        {"start fails", good, true, {"configure", "start"}, false},
        {"no secret", R"({"appId":"game-key-1"})", false, {}, false},
        {"empty key", std::string(R"({"appId":"","appSecret":")") + SECRET + "\"}", false, {}, false},
        {"not JSON", std::string(R"({"appId":"game-key-1","appSecret":")") + SECRET, false, {}, false},
    };
    Main::VERSION = "2.4.1";
    startTrackers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null setting stands for a missing key, so the key is deleted rather than stored as
        // null.
        if (c.config.is_null()) Config::deleteValue(GameAnalyticsTrackerAPI::CONFIG_KEY);
        else Config::setValue(GameAnalyticsTrackerAPI::CONFIG_KEY, c.config);
        GameAnalytics::setStartFails(c.startFails);
        const std::size_t before = GameAnalytics::calls().size();
        TrackerAPI::init();
        EXPECT_EQ(tracker().enabled(), c.enabled);
        const auto all = ops();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.ops);
        // Progressions only once started.
        TrackerAPI::trackEvent("mission", "complete", "m3", 2);
        // One completed mission adds two calls once started. With good settings that makes 2 + 2
        // new calls; when the start fails it stays at the 2 attempts.
        EXPECT_EQ(GameAnalytics::calls().size(), before + c.ops.size() + (c.enabled ? 2 : 0));
        EXPECT_FALSE(logHoldsSecret());
    }
}

TEST_F(GameAnalyticsTracker, ConfiguredForTheAndroidBuild) {
    test::TempDataDir dir;
    LocalStorage::setup("ZolKavra");
    Main::VERSION = "2.4.1";
    for (bool tester : {false, true}) {
        SCOPED_TRACE(tester);
        Config::setTrusted(tester);
        Config::setValue(GameAnalyticsTrackerAPI::CONFIG_KEY, Value{{"appId", "game-key-1"}, {"appSecret", SECRET}});
        startTrackers();
        TrackerAPI::init();
        ASSERT_TRUE(tracker().enabled());
        // A successful init() ends with configure and then start, so configure is the last call
        // but one.
        const auto& configure = GameAnalytics::calls()[GameAnalytics::calls().size() - 2];
        EXPECT_EQ(configure.op, "configure");
        EXPECT_EQ(configure.args, (Value{{"platform", "android"}, {"build", "2.4.1"}, {"gameKey", "game-key-1"},
                                         {"gameSecret", SECRET}, {"logs", tester}}));
    }
    EXPECT_FALSE(logHoldsSecret());
}

TEST_F(GameAnalyticsTracker, OnlyMissionCompletionsAsProgressions) {
    Config::setValue(GameAnalyticsTrackerAPI::CONFIG_KEY, Value{{"appId", "k"}, {"appSecret", SECRET}});
    startTrackers();
    TrackerAPI::init();
    const std::size_t started = GameAnalytics::calls().size();
    // Each of these three misses by one thing: the action, the category, or being a view instead
    // of an event.
    TrackerAPI::trackEvent("mission", "start", "m12", 7);
    TrackerAPI::trackEvent("game", "complete", "m12", 7);
    TrackerAPI::trackView("mission", "complete", "m12", 7);
    EXPECT_EQ(GameAnalytics::calls().size(), started);

    TrackerAPI::trackEvent("mission", "complete", "m12", 7);
    const auto& calls = GameAnalytics::calls();
    ASSERT_EQ(calls.size(), started + 2);
    EXPECT_EQ(calls[started].op, "addProgressionEvent");
    // The value gives the level and the label gives the mission, sent as two progressions in that
    // order: 7 and "m12" become level_7 and mission_m12.
    EXPECT_EQ(calls[started].args, (Value{{"status", "Complete"}, {"progression01", "level_7"}}));
    EXPECT_EQ(calls[started + 1].args, (Value{{"status", "Complete"}, {"progression01", "mission_m12"}}));
}
