/*
 * Checks the facade that passes each tracking call on to the trackers, along with the session id,
 * the path text and the install referrer. earlySetup() makes the session id, setup() creates the
 * trackers and tracks the start view, and init() lets them read the configuration. Tests that
 * don't use the fixture install a manual clock themselves before the first of these steps.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <limits>

#include "TrackerFixture.h"
#include "classes/tracker/GAMobileTrackerAPI.h"
#include "platform/runtime/AnalyticsServices.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using Mobile = platform::AnalyticsServices::Mobile;
using Facade = TrackerFixture;

}  // namespace

// The time in whole ms and the random number scaled by 36^4 = 1679616 are each cut to an integer
// and written in base 36, then joined without padding. So 36.5 / 1679616 gives 36, written "10",
// and 0 gives a single "0"; the id length therefore varies.
TEST(TrackerSessionId, EpochThenRandomPartInBase36) {
    struct Case {
        double epochMs;
        double random;
        const char* id;
    };
    const Case cases[] = {
        {1'700'000'000'000.0, 35.0 / 1679616, "LOYW3V28Z"},
        {1'700'000'000'000.0, 1679615.0 / 1679616, "LOYW3V28ZZZZ"},
        {1'700'000'000'000.0, 0, "LOYW3V280"},
        {1'700'000'000'000.9, 36.5 / 1679616, "LOYW3V2810"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackerAPI::makeSessionId(c.epochMs, c.random), c.id);
}

TEST(TrackerSessionId, MadeOncePerRunFromTheWallClock) {
    platform::setClock(std::make_shared<platform::ManualClock>(0, 1'700'000'000'000.0));
    TrackerAPI::earlySetup();
    const std::string id = TrackerAPI::sessionId();
    // Eight characters for the time and at least one for the random part.
    ASSERT_GE(id.size(), 9u);
    EXPECT_EQ(id.substr(0, 8), "LOYW3V28");
    for (unsigned char ch : id) EXPECT_TRUE(std::isdigit(ch) || std::isupper(ch)) << id;
    // A minute later the time part would differ, so an equal id shows that the second earlySetup()
    // kept the first one.
    platform::manualClock()->advance(60'000);
    TrackerAPI::earlySetup();
    EXPECT_EQ(TrackerAPI::sessionId(), id);
}

// The value is left out of the path when it is NaN and also when it is 0, and the extra does not
// show at all. A value can follow the action directly, as in popup/show/2.5.
TEST(TrackerPathText, LabelWhenGivenValueWhenNotZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        TrackingCall call;
        const char* path;
    };
    const Case cases[] = {
        {{"app", "start", "", nan, nullptr}, "app/start"},
        {{"game", "reveal", "question", 3, nullptr}, "game/reveal/question/3"},
        {{"game", "click", "rewards", 0, nullptr}, "game/click/rewards"},
        {{"popup", "show", "", 2.5, nullptr}, "popup/show/2.5"},
        {{"popup", "show", "noToken", nan, {{"a", 1}}}, "popup/show/noToken"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackerAPI::pathText(c.call), c.path);
}

TEST_F(Facade, SetupMakesTheTrackersInOrderAndTracksTheStart) {
    startTrackers();
    const auto& trackers = TrackerAPI::trackers();
    ASSERT_EQ(trackers.size(), 3u);
    EXPECT_EQ(trackers[0]->name(), "ga");
    EXPECT_EQ(trackers[1]->name(), "gameanalytics");
    EXPECT_EQ(trackers[2]->name(), "internal");
    // No tracker is initialized yet, but the internal one already buffers, so the start view is
    // not lost.
    for (const auto& t : trackers) EXPECT_FALSE(t->initialized());
    ASSERT_EQ(internal().buffer().size(), 1u);
    EXPECT_EQ(internal().buffer()[0]["type"], "view");
    EXPECT_EQ(internal().buffer()[0]["category"], "app");
    EXPECT_EQ(internal().buffer()[0]["action"], "start");

    TrackerAPI::setup();  // once per run
    EXPECT_EQ(TrackerAPI::trackers().size(), 3u);
    EXPECT_EQ(internal().buffer().size(), 1u);
    EXPECT_EQ(TrackerAPI::getTracker("nope"), nullptr);
}

TEST_F(Facade, EveryCallReachesEachTracker) {
    GAMobileTrackerAPI::trackingId = "UA-1";
    startTrackers();
    TrackerAPI::trackEvent("popupNoCoin", "click", "refill");
    TrackerAPI::trackView("page", "enter", "home");
    std::vector<std::string> mobile;
    for (const auto& call : Mobile::calls()) mobile.push_back(call.op);
    // The first three calls set the service up and the fourth is the start view; the two calls
    // made above follow in order.
    EXPECT_EQ(mobile, (std::vector<std::string>{"createTracker", "setDryRun", "setDefaultField", "trackScreenView",
                                                "trackEvent", "trackScreenView"}));
    ASSERT_EQ(internal().buffer().size(), 3u);
    EXPECT_EQ(internal().buffer()[1]["type"], "event");
    EXPECT_EQ(internal().buffer()[2]["label"], "home");
}

TEST(TrackerInstallReferrer, StartParameterThenTheTrackers) {
    platform::setClock(std::make_shared<platform::ManualClock>());
    GAMobileTrackerAPI::trackingId = "UA-1";
    TrackerAPI::earlySetup();
    TrackerAPI::setup();
    struct Case {
        const char* what;
        const char* parameter;  // "": none
        // nullopt means the service gives no answer and "" an empty one; both must end as no
        // referrer.
        std::optional<std::string> service;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"start parameter first", "utm_source=web", "utm_source=store", "utm_source=web"},
        {"then the ga tracker", "", "utm_source=store", "utm_source=store"},
        {"an empty answer is none", "", "", std::nullopt},
        {"no answer", "", std::nullopt, std::nullopt},
    };
    // The trackers live through all the cases, so the last two also show that "utm_source=store"
    // from the case before is not remembered after init().
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Runtime::get().setParameter("referrer", c.parameter);
        Mobile::setInstallReferrer(c.service);
        TrackerAPI::init();
        EXPECT_EQ(TrackerAPI::getInstallReferrer(), c.expected);
    }
}

TEST(TrackerInstallReferrer, InertGaTrackerAnswersNone) {
    platform::setClock(std::make_shared<platform::ManualClock>());
    Mobile::setInstallReferrer("utm_source=store");
    TrackerAPI::earlySetup();
    TrackerAPI::setup();
    EXPECT_EQ(TrackerAPI::getInstallReferrer(), std::nullopt);
    // The parameter is looked up when the referrer is asked for: it counts here without another
    // init(), even after an earlier question found nothing.
    platform::Runtime::get().setParameter("referrer", "http://ref");
    EXPECT_EQ(TrackerAPI::getInstallReferrer(), "http://ref");
}

TEST_F(Facade, TrackUserChangesNothing) {
    GAMobileTrackerAPI::trackingId = "UA-1";
    startTrackers();
    configure();
    // Counted after configure(), so calls made by setup or init() are not blamed on trackUser().
    const auto calls = Mobile::calls().size();
    TrackerAPI::trackUser("42", {{"pseudo", "Nima"}});
    EXPECT_EQ(Mobile::calls().size(), calls);
    EXPECT_EQ(internal().buffer().size(), 1u);
    EXPECT_TRUE(nothingPosted());
}
