/*
 * Checks the mobile analytics tracker against a recorded list of service calls, first while it
 * must stay inert and then while it sends. The tracking id and the service support are set before
 * startTrackers(), because setup already makes the first calls, the start view among them. The
 * tests then go through the TrackerAPI facade and read Mobile::calls() to see what reached the
 * service.
 */
#include <gtest/gtest.h>

#include <limits>

#include "TrackerFixture.h"
#include "classes/tracker/GAMobileTrackerAPI.h"
#include "platform/runtime/AnalyticsServices.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using Mobile = platform::AnalyticsServices::Mobile;

// ga() dereferences what getTracker() finds, so startTrackers() has to run before it is used.
struct MobileTracker : TrackerFixture {
    static Tracker& ga() { return *TrackerAPI::getTracker(GAMobileTrackerAPI::NAME); }
};

}  // namespace

TEST_F(MobileTracker, InertWithoutATrackingId) {
    ASSERT_TRUE(GAMobileTrackerAPI::trackingId.empty());  // this edition's build
    // The service has an answer ready, so the nullopt at the end shows that the inert tracker does
    // not pass it on.
    Mobile::setInstallReferrer("utm_source=store");
    startTrackers();
    TrackerAPI::init();
    TrackerAPI::trackEvent("mission", "complete", "m1", 4);
    TrackerAPI::trackView("page", "enter", "home");
    EXPECT_FALSE(ga().initialized());
    EXPECT_TRUE(Mobile::calls().empty());
    EXPECT_EQ(ga().getInstallReferrer(), std::nullopt);
}

TEST_F(MobileTracker, InertWhereTheServiceIsMissing) {
    GAMobileTrackerAPI::trackingId = "UA-1";
    // The id is present here, which leaves the missing service as the one reason to stay inert.
    Mobile::setSupported(false);
    startTrackers();
    TrackerAPI::trackView("page", "enter", "home");
    EXPECT_FALSE(ga().initialized());
    EXPECT_TRUE(Mobile::calls().empty());
}

TEST_F(MobileTracker, WithATrackingIdSendsEventsAndScreenViews) {
    GAMobileTrackerAPI::trackingId = "UA-77";
    startTrackers();
    EXPECT_TRUE(ga().initialized());
    // Creation, dry run and default field come before the first screen view, which is the start
    // view tracked by setup().
    const auto& setup = Mobile::calls();
    ASSERT_GE(setup.size(), 3u);
    EXPECT_EQ(setup[0].op, "createTracker");
    EXPECT_EQ(setup[0].args["trackingId"], "UA-77");
    EXPECT_EQ(setup[1].op, "setDryRun");
    EXPECT_EQ(setup[1].args["dryRun"], false);
    EXPECT_EQ(setup[2].op, "setDefaultField");
    EXPECT_EQ(setup[2].args, (Value{{"name", Mobile::CAMPAIGN_SOURCE}, {"value", "Radova"}}));
    EXPECT_EQ(setup[3].args["screenName"], "app/start");

    TrackerAPI::trackEvent("popupNoToken", "click", "video", 2, {{"k", 1}});
    const auto& event = Mobile::calls().back();
    EXPECT_EQ(event.op, "trackEvent");
    EXPECT_EQ(event.args, (Value{{"category", "popupNoToken"}, {"action", "click"}, {"label", "video"}, {"value", 2.0},
                                 {"extra", {{"k", 1}}}}));
}

// The screen name is category/action, plus the label when there is one. The value goes into the
// extra instead: "question" with 3 gives game/start/question and {"value": 3}. NaN means no value,
// while 0 is sent.
TEST_F(MobileTracker, ScreenViewNameAndExtra) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string label;
        double value;
        Value extra;
        const char* screen;
        Value sentExtra;
    };
    const Case cases[] = {
        {"", nan, nullptr, "game/start", Value::object()},
        {"question", 3, nullptr, "game/start/question", {{"value", 3.0}}},
        {"", 0, {{"mode", 1}}, "game/start", {{"mode", 1}, {"value", 0.0}}},
    };
    GAMobileTrackerAPI::trackingId = "UA-1";
    startTrackers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        TrackerAPI::trackView("game", "start", c.label, c.value, c.extra);
        const auto& view = Mobile::calls().back();
        EXPECT_EQ(view.op, "trackScreenView");
        EXPECT_EQ(view.args["screenName"], c.screen);
        EXPECT_EQ(view.args["extra"], c.sentExtra);
    }
    // The value added for this service stays out of the record the next tracker keeps.
    EXPECT_EQ(internal().buffer().back()["extra"], "{\"mode\":1}");
}
