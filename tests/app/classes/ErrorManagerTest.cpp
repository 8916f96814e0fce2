/*
 * Runs the error handler inside a started app on a manual clock and checks its outcomes: a route
 * change, a toast, a report to the local server, and a log line. A code and a level go in through
 * handleError or handleCallError, or come from a thrown exception, and decide which of these
 * happen. Reports share one cooldown, so a test that expects a second report must first let that
 * time pass or shorten it. The toast is likewise shared, a new one replacing the old. The tests
 * therefore depend on the order of clock steps and error calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "classes/ErrorManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/HealthTracker.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/tween/Tween.h"
#include "view/fx/ErrorFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// Starts the whole app for each test, since the handler needs its layers, clock and server
// connection to show a toast or send a report.
class Errors : public zolkavra::testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves that function alone, so without this check
        // startApp would run on a half-built fixture.
        if (HasFatalFailure()) return;
        startApp();
    }

    static std::shared_ptr<ErrorFX> toast() { return ErrorFX::current(); }
    // Whether the toast is still shown after `ms` more of the clock.
    bool shownAfter(double ms) {
        stage->advance(ms);
        return toast() && toast()->stage();
    }
    // How long the toast of a just-handled error stays before its fade-out starts; 0: none.
    double toastTime() {
        // The pointer taken here keeps the toast alive after it leaves the stage, so its alpha can
        // still be read and a replacement is noticed by comparing it with the current one. The
        // 20000 ms limit ends the loop for a toast that stays.
        auto fx = toast();
        if (!fx) return 0;
        double t = 0;
        while (fx == toast() && t < 20000) {
            stage->advance(100);
            t += 100;
            // Alpha is below 1 during the fade-in too, so that period is skipped. The step that
            // first shows a lower alpha began when the fade-out did, hence the 100 taken off: with
            // a 3000 ms toast, alpha is still 1 at t = 3000, has dropped at 3100, and 3000 is
            // returned.
            if (fx->alpha() < 1 && t > ErrorFX::FADE_IN_SECONDS * 1000) return t - 100;
        }
        return t;
    }
    // The "?" makes a field that is absent differ from one that is present but empty.
    static std::string field(const server::ErrorReport& r, const char* name) { return r.field(name).value_or("?"); }
};

}  // namespace

TEST_F(Errors, RouteCodesInAnyCaseGoThereWithTheirDataAndNothingElse) {
    const Value join = {{"modeId", 3}, {"isPrivate", true}, {"gameId", 77}};
    struct Case {
        const char* code;
        const char* route;
    };
    const Case cases[] = {{"no_token", "/noToken"}, {"No_Token", "/noToken"}, {"NO_TOKEN", "/noToken"},
                          {"no_coin", "/noCoin"}, {"version_outdated", "/newVersion"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // LEVEL_ERROR2 gives an ordinary code both a toast and a report, so finding neither below
        // shows that a route code replaces these effects instead of adding to them.
        ErrorManager::handleError(c.code, ErrorManager::CATEGORY_JOIN_ERROR, ErrorManager::LEVEL_ERROR2, nullptr, join);
        EXPECT_TRUE(logged(std::string("[Navigation::go]|") + c.route + "|" + JSONUtil::encode(join)));
        // The logged level is 0 although LEVEL_ERROR2 was passed: the level is settled from the
        // code before the line is written.
        EXPECT_TRUE(logged(std::string("[ErrorManager::handleError]|") + c.code + "|join|0|[object Object]"));
        EXPECT_EQ(toast(), nullptr);
        EXPECT_TRUE(nothingSent());
        // A route code must not start the cooldown, or it would hold back the report of a real
        // error that follows.
        EXPECT_TRUE(ErrorManager::canSendReport());
    }
    EXPECT_EQ(server->errorReports().count(), 0u);
}

TEST_F(Errors, TheLevelDecidesTheToastAndTheReport) {
    Config::setValue(ErrorManager::SEND_COOLDOWN_KEY, "1");  // each case may report
    // Here toast is the time in milliseconds before the fade-out, with 0 for no toast at all, as
    // toastTime() returns it.
    struct Case {
        Value code;
        int level;
        double toast;
        bool report;
    };
    // Levels 35 and 5 lie between the named ones. 35 reports without a toast and 5 does neither,
    // so the toast belongs to particular levels while the report depends on how high the level is.
    const Case cases[] = {
        {"oops", ErrorManager::LEVEL_CAUTION, 3000, false},
        {"oops", ErrorManager::LEVEL_WARNING, 6000, false},
        {"oops", ErrorManager::LEVEL_ERROR, 0, true},
        {"oops", ErrorManager::LEVEL_ERROR2, 6000, true},
        {"oops", ErrorManager::LEVEL_FATAL, 10000, true},
        {"oops", 35, 0, true},
        {"oops", 5, 0, false},
        {"oops", ErrorManager::LEVEL_IGNORE, 0, false},
        // The code table overrides the level given.
        {"MODE_CLOSED", ErrorManager::LEVEL_ERROR2, 3000, false},
        {"mode_maintenance", ErrorManager::LEVEL_FATAL, 3000, false},
        {"no_network", ErrorManager::LEVEL_ERROR, 6000, false},
        {40002, ErrorManager::LEVEL_ERROR2, 6000, true},
    };
    // A running total over the cases, because waitReports() is given the number of reports since
    // the test began.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.dump() + " at " + std::to_string(c.level));
        ErrorManager::handleError(c.code, ErrorManager::CATEGORY_MISC, c.level);
        // Checked before the clock moves: the request leaves within handleError itself.
        EXPECT_EQ(!nothingSent(), c.report);
        if (c.report) {
            ASSERT_TRUE(waitReports(++sent));
            // A code may be a number, such as 40002, while the report's field is text, so both are
            // compared as text.
            EXPECT_EQ(field(reports().back(), "code"), ValueUtil::text(c.code));
        }
        EXPECT_EQ(toastTime(), c.toast);
        stage->advance(2000);  // the fade-out ends, the cooldown opens
        EXPECT_EQ(toast(), nullptr);
    }
    EXPECT_EQ(server->errorReports().count(), sent);
}

TEST_F(Errors, TwoErrorsWithinTheCooldownShowTwoToastsAndSendOneReport) {
    ErrorManager::handleError("DISCONNECTED", ErrorManager::CATEGORY_GAME_ERROR, ErrorManager::LEVEL_ERROR2);
    // Taken before the waiting and advancing below, so the end of the cooldown can be worked out
    // from the send itself, however much time the steps between use.
    const double sentAt = clock->runtimeMs();
    auto first = toast();
    ASSERT_TRUE(waitReports(1));
    stage->advance(2000);
    // The first toast must still be up here, otherwise the next error would have nothing to
    // replace.
    ASSERT_EQ(toast(), first);
    ErrorManager::handleError("game_over_error", ErrorManager::CATEGORY_GAME_ERROR, ErrorManager::LEVEL_ERROR2);
    EXPECT_TRUE(nothingSent());
    ASSERT_NE(toast(), nullptr);
    EXPECT_NE(toast(), first);
    EXPECT_EQ(first->parent(), nullptr);  // replaced at once
    EXPECT_EQ(layer("fx")->numChildren(), 1);
    EXPECT_FALSE(ErrorManager::canSendReport());

    // Moves to exactly 59999 ms after the send, one short of the default 60000. The error handled
    // there is held back, and it does not restart the cooldown, since one more millisecond opens
    // it.
    stage->advance(sentAt + 59999 - clock->runtimeMs());
    ErrorManager::handleError("late", ErrorManager::CATEGORY_MISC, ErrorManager::LEVEL_ERROR);
    EXPECT_TRUE(nothingSent());
    stage->advance(1);
    EXPECT_TRUE(ErrorManager::canSendReport());
    ErrorManager::handleError("later", ErrorManager::CATEGORY_MISC, ErrorManager::LEVEL_ERROR);
    ASSERT_TRUE(waitReports(2));
    // The two errors that fell inside the cooldown were dropped, not queued: the second report is
    // the one handled after it.
    EXPECT_EQ(field(reports()[0], "code"), "DISCONNECTED");
    EXPECT_EQ(field(reports()[1], "code"), "later");
}

TEST_F(Errors, TheCooldownIsASetting) {
    // The setting is text holding milliseconds. After 4000 the cooldown is still closed, and
    // another 1000 completes the 5000.
    Config::setValue(ErrorManager::SEND_COOLDOWN_KEY, "5000");
    ErrorManager::handleError("a", ErrorManager::CATEGORY_MISC, ErrorManager::LEVEL_ERROR);
    ASSERT_TRUE(waitReports(1));
    stage->advance(4000);
    EXPECT_FALSE(ErrorManager::canSendReport());
    stage->advance(1000);
    EXPECT_TRUE(ErrorManager::canSendReport());
}

TEST_F(Errors, AReportCarriesItsFieldsAndTheLogEndingWithTheHealthRecord) {
    // The tracker is switched on before init(), and a view is set, so that the report has a health
    // record to end with.
    Config::setValue(HealthTracker::CONFIG_KEY, R"({"enabled":true})");
    HealthTracker::init();
    HealthTracker::setData("view", "page/enter/home");
    ErrorManager::handleError("freeze", ErrorManager::CATEGORY_MISC, ErrorManager::LEVEL_ERROR, "page/enter/home");
    const std::string logThen = Log::bufferToString();  // the report's own call is logged after it
    // This call fails to report because "freeze" has just gone out. The same error is repeated
    // after 60000 ms, and that repeat becomes the second report.
    ErrorManager::handleCallError({{"msg", "E"}, {"code", 500}});  // inside the cooldown
    ASSERT_TRUE(waitReports(1));
    stage->advance(60000);
    ErrorManager::handleCallError({{"msg", "E"}, {"code", 500}});
    ASSERT_TRUE(waitReports(2));

    const auto r = reports();
    std::vector<std::string> names;
    for (const auto& [name, value] : r[0].fields) names.push_back(name);
    // The exact order counts as well as the names, so adding, dropping or moving a field in the
    // report has to be matched here.
    EXPECT_EQ(names, (std::vector<std::string>{"userId", "version", "code", "category", "text", "message", "gameId"}));
    EXPECT_EQ(field(r[0], "userId"), "0");
    EXPECT_EQ(field(r[0], "version"), Main::VERSION);
    EXPECT_EQ(field(r[0], "code"), "freeze");
    EXPECT_EQ(field(r[0], "category"), "misc");
    EXPECT_EQ(field(r[0], "message"), "page/enter/home");
    EXPECT_EQ(field(r[0], "gameId"), "0");
    // The log as it stood when the report went out, ending with the health record.
    const std::string text = field(r[0], "text");
    // Searching backwards from position 0 can match at the very start alone, so this says that the
    // log begins with the reported text. Lines written after the report was built may follow it.
    EXPECT_EQ(logThen.rfind(text, 0), 0u);
    EXPECT_NE(text.find("[ErrorManager::handleError]|freeze|misc|30|null"), std::string::npos);
    EXPECT_NE(text.find("[HealthTracker::dump] {\"status\":\"foreground\""), std::string::npos) << text;
    // Cuts out the last line. If there were no line break, npos + 1 would wrap to 0 and the whole
    // text would be taken.
    const std::string last = text.substr(text.rfind('\n') + 1);
    EXPECT_NE(last.find("[HealthTracker::dump] " + std::string(98, '#')), std::string::npos) << last;

    // A failed call: its code in the network category, no message ("null").
    EXPECT_EQ(field(r[1], "code"), "500");
    EXPECT_EQ(field(r[1], "category"), "network");
    EXPECT_EQ(field(r[1], "message"), "null");
}

TEST_F(Errors, AFrozenRunIsReportedAtTheNextStartWithItsLastView) {
    // The previous run's record, still in the foreground: it never went to the background.
    LocalStorage::setGlobalOption(HealthTracker::STORAGE_KEY,
                                  Value{{"data", {{"status", "foreground"}, {"view", "game/question/3"}}},
                                        {"pulses", Value::array()}});
    Config::setValue(HealthTracker::CONFIG_KEY, R"({"enabled":true})");
    // No error is handled by the test itself: the report comes from init(), which reads the stored
    // record, so the record and the setting have to be in place before it.
    HealthTracker::init();
    ASSERT_TRUE(waitReports(1));
    const auto r = reports()[0];
    EXPECT_EQ(field(r, "code"), "freeze");
    EXPECT_EQ(field(r, "message"), "game/question/3");
    EXPECT_NE(field(r, "text").find("\"view\":\"game/question/3\""), std::string::npos);
    EXPECT_EQ(toast(), nullptr);
}

TEST_F(Errors, ACallErrorWithoutACodeDoesNothing) {
    // A code of 0, a missing code and a null error count alike as having no code.
    for (const Value& error : {Value{{"msg", "call timeout (12000ms)"}, {"code", 0}}, Value{{"msg", "x"}},
                               Value(nullptr)}) {
        ErrorManager::handleCallError(error);
        EXPECT_TRUE(nothingSent());
        EXPECT_EQ(toast(), nullptr);
    }
    // The error is turned away before handleError, which would otherwise have left its log line.
    EXPECT_FALSE(logged("[ErrorManager::handleError]"));
}

TEST_F(Errors, TheToastKeyIsTheCodeAsGivenWithTheGenericTextWhenThereIsNone) {
    struct Case {
        const char* code;
        const char* key;
    };
    // The table is looked up in upper case, the text by the code as it came.
    const Case cases[] = {{"bad_pseudo", "errors.bad_pseudo"},
                          {"BAD_PSEUDO", "errors.BAD_PSEUDO"},
                          {"no_such_code", "errors.GENERIC"},
                          {"Bad_Pseudo", "errors.GENERIC"},
                          {"", "errors.GENERIC"}};
    // The two spellings must have different texts, so that choosing the key by the code as given
    // changes what the user reads.
    ASSERT_NE(I18N::translate("errors.bad_pseudo"), I18N::translate("errors.BAD_PSEUDO"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ErrorManager::handleError(c.code);  // no level: LEVEL_CAUTION
        ASSERT_NE(toast(), nullptr);
        // Case matters for the text: "bad_pseudo" and "BAD_PSEUDO" each have one, while
        // "Bad_Pseudo" matches neither and falls back to the generic key, as does an empty code.
        EXPECT_EQ(toast()->textId(), c.key);
        EXPECT_EQ(toastTime(), 3000);
        // Lets the fade-out finish, so the next case finds a toast of its own.
        stage->advance(2000);
    }
}

TEST_F(Errors, APressOnAButtonHidesAToastThatHasBeenUpThreeSeconds) {
    I18N::setUserLanguage("en");
    auto btn = Assets::create<MovieClip>("btnPrimary");
    layer("game")->addChild(btn);
    btn->setX(100);
    btn->setY(300);
    int clicks = 0;
    Button::setup(btn, [&] { ++clicks; });

    ErrorManager::handleError("MAINTENANCE");  // 6000 ms
    stage->advance(2000);
    EXPECT_TRUE(stage->tap(btn));  // the toast lies on "fx", which takes no taps
    // The tap came about 2000 ms after the toast appeared, too early to hide it.
    EXPECT_TRUE(shownAfter(1));
    stage->advance(2000);
    EXPECT_TRUE(stage->tap(btn));
    // The second tap came at about 4001 ms, past the three seconds but well before the toast's own
    // 6000, so the press removed it. One millisecond is enough, which leaves no room for a
    // fade-out.
    EXPECT_FALSE(shownAfter(1));
    EXPECT_EQ(layer("fx")->numChildren(), 0);
    // Both taps also reached the button: hiding the toast does not use up the press.
    EXPECT_EQ(clicks, 2);
}

TEST_F(Errors, APressHeldTenSecondsAnywhereOpensTheReportPopup) {
    // Counts the popup's route lines in the whole log, so the result is a total since the test
    // began, and an expected 2 means one more opening.
    auto reportRoutes = [] {
        auto log = Log::bufferToString();
        std::size_t n = 0;
        for (auto at = log.find("[Navigation::go]|/report|"); at != std::string::npos;
             at = log.find("[Navigation::go]|/report|", at + 1))
            ++n;
        return n;
    };
    auto spot = std::make_shared<Sprite>();
    spot->graphics().beginFill(0x00ff00);
    spot->graphics().drawRect(0, 0, 100, 100);
    spot->setY(400);  // below the top bar
    layer("game")->addChild(spot);

    stage->mouseDown(50, 500);
    stage->advance(9900);
    stage->mouseUp(50, 500);
    // Brings the time since the press to 14900 ms, so a timer that the release had failed to
    // cancel would have fired.
    stage->advance(5000);
    EXPECT_EQ(reportRoutes(), 0u);

    // A finger that slides off an object cancels too.
    stage->mouseDown(50, 500);
    stage->mouseMove(300, 300);
    stage->advance(10000);
    EXPECT_EQ(reportRoutes(), 0u);
    stage->mouseUp(300, 300);

    stage->mouseDown(400, 700);  // on the background
    stage->advance(9999);
    EXPECT_EQ(reportRoutes(), 0u);
    stage->advance(1);
    EXPECT_EQ(reportRoutes(), 1u);
    stage->mouseUp(400, 700);

    // Changed between two presses, without a restart: the delay is looked up again for the next
    // press.
    Config::setValue(ErrorManager::MANUAL_DELAY_KEY, "3000");
    stage->mouseDown(50, 500);
    stage->advance(3000);
    EXPECT_EQ(reportRoutes(), 2u);
}

TEST_F(Errors, AManualReportCarriesTheCommentAndShowsAToast) {
    ErrorManager::sendManualReport("the button froze");
    EXPECT_TRUE(logged("[ErrorManager::sendManualReport]|the button froze"));
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(field(reports()[0], "code"), "manual");
    EXPECT_EQ(field(reports()[0], "message"), "the button froze");
    // A manual report is confirmed with a toast as long as that of LEVEL_WARNING in the table of
    // levels above.
    EXPECT_EQ(toastTime(), 6000);
}

TEST_F(Errors, UncaughtErrorsEverywhereAreLoggedReportedOnceAndTheAppRunsOn) {
    int frames = 0;
    Updater::addListener([&] { ++frames; });
    auto spot = std::make_shared<Sprite>();
    spot->graphics().beginFill(0x00ff00);
    spot->graphics().drawRect(0, 0, 100, 100);
    spot->setY(400);  // below the top bar
    layer("game")->addChild(spot);

    // raise() may merely arrange the error, which is then thrown later from the place named. The
    // same words are the exception's message, so the log line shows which source was caught.
    struct Case {
        const char* what;
        std::function<void()> raise;
    };
    bool listenerArmed = false;
    Updater::addListener([&] {
        // The flag is cleared before the throw, so the listener throws in a single frame and stays
        // quiet for the other cases.
        if (std::exchange(listenerArmed, false)) throw std::runtime_error("from a frame listener");
    });
    const Case cases[] = {
        {"from a frame listener", [&] { listenerArmed = true; }},
        {"from a timer",
         [] { Updater::timer().addEventFromNow(10, [] { throw std::runtime_error("from a timer"); }); }},
        {"from a tween completion",
         [&] {
             auto fail = [] { throw std::runtime_error("from a tween completion"); };
             Tween::to(spot, 0.01, {.x = 5, .onComplete = fail});
         }},
        {"from an input handler",
         [&] {
             auto fail = [](Event&) { throw std::runtime_error("from an input handler"); };
             spot->addEventListener(MouseEvent::CLICK, fail);
             stage->tapAt(50, 500);
         }},
        {"from a network answer",
         [] {
             CallManager::httpPost("test/echo", nullptr,
                                   [](const Value&) { throw std::runtime_error("from a network answer"); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.raise();
        const std::string line = std::string("[ErrorManager::handleGlobalErrors]|std::runtime_error: ") + c.what;
        // The sources throw at different moments, on a frame, a timer, a tween or an answer, so
        // the test waits for the log line instead of advancing by a fixed time.
        ASSERT_TRUE(waitFor([&] { return logged(line); }));
        EXPECT_TRUE(logged("[ErrorManager::handleError]|0|runtime|30|null"));
        const int before = frames;
        stage->advance(33);
        // 33 ms covers one frame. The counter going up by exactly one shows that the exception
        // neither stopped the loop nor made it run twice.
        EXPECT_EQ(frames, before + 1);  // the frame loop goes on
        EXPECT_EQ(toast(), nullptr);
    }
    // One report: the others came within its cooldown.
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(server->errorReports().count(), 1u);
    EXPECT_EQ(field(reports()[0], "code"), "0");
    EXPECT_EQ(field(reports()[0], "category"), "runtime");
    // The report went out with the first error, so its log text holds that one.
    EXPECT_NE(field(reports()[0], "text").find("std::runtime_error: from a frame listener"), std::string::npos);
}

TEST_F(Errors, AnUncaughtErrorIsReportedUnderItsOwnNumber) {
    // Reading the number 1 as a string makes the JSON library throw its type_error with id 302.
    // That id becomes the report's code, where a plain std::runtime_error gives 0.
    Updater::timer().addEventFromNow(10, [] { (void)Value(1).get<std::string>(); });
    stage->advance(10);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(field(reports()[0], "code"), "302");  // the JSON library's type error
    EXPECT_TRUE(logged("[ErrorManager::handleGlobalErrors]|nlohmann"));
}
