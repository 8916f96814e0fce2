/*
 * Throws errors at the runtime, both directly through reportUncaughtError and from inside
 * listeners and posted work, and checks what comes out as events and log lines. The fixture
 * listens on the Runtime singleton: each error arrives there as an event, is stored in seen, and
 * is claimed with preventDefault while takeOver is true. An unclaimed error reaches the log
 * instead, which the fixture's sink collects. The last test leaves errors aside and follows a
 * pressed pointer across two sprites.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MouseEvent.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/UncaughtErrorEvent.h"
#include "platform/core/Value.h"
#include "platform/display/Graphics.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

struct Seen {
    std::string message;
    int errorID;
    std::string stackTrace;
};

// Catches the uncaught errors as the app's error service does: it takes each one over
// unless told not to. Also collects what the runtime reports itself.
struct Uncaught : ::testing::Test {
    std::vector<Seen> seen;
    std::vector<std::string> runtimeReports;
    bool takeOver = true;

    void SetUp() override {
        setClock(std::make_shared<ManualClock>());
        setPlatformLogSink([this](const std::string&, const std::string& text) {
            // rfind with position 0 can match only at the start, so this keeps the lines that
            // begin with the runtime's tag and drops other log output.
            if (text.rfind("[Runtime]", 0) == 0) runtimeReports.push_back(text);
        });
        // The event is recorded before the choice to claim it, so seen grows even when takeOver is
        // false.
        Runtime::get().addEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR, [this](Event& e) {
            auto* u = e.as<UncaughtErrorEvent>();
            seen.push_back({u->message, u->errorID, u->stackTrace});
            if (takeOver) e.preventDefault();
        });
    }
    void TearDown() override { setPlatformLogSink(nullptr); }
};

// The rectangle is drawn from the sprite's own origin, so x and y alone place it in its parent:
// box(50, 50, 50, 50) covers 50 to 100 on both axes.
std::shared_ptr<Sprite> box(double x, double y, double w, double h) {
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(0xffffff);
    s->graphics().drawRect(0, 0, w, h);
    s->setX(x);
    s->setY(y);
    return s;
}

}  // namespace

TEST_F(Uncaught, TheEventCarriesTheErrorsNumberAndType) {
    // An empty message means the text is not compared. typePrefix is what the stack trace must
    // start with.
    struct Case {
        std::function<void()> raise;
        std::string message;
        int errorID;
        std::string typePrefix;
    };
    // The numbers come from the exceptions themselves: 101 and 302 are the ids nlohmann gives to a
    // parse error and a type error, and 110 is ETIMEDOUT on Linux. An exception without a number
    // gives 0, and so does a thrown int, which has no message or type to show either.
    const Case cases[] = {
        {[] { (void)Value::parse("[1,").size(); }, "", 101, "nlohmann"},
        {[] { (void)Value(1).get<std::string>(); }, "", 302, "nlohmann"},
        {[] { throw std::system_error(std::make_error_code(std::errc::timed_out)); }, "", 110, "std::system_error"},
        {[] { throw std::runtime_error("plain"); }, "plain", 0, "std::runtime_error: plain"},
        {[] { throw 42; }, "unknown exception", 0, "unknown exception"},
    };
    for (const auto& c : cases) {
        // current_exception is null outside a handler, so each case has to be really thrown and
        // then reported from within the catch block.
        try {
            c.raise();
        } catch (...) {
            Runtime::get().reportUncaughtError(std::current_exception());
        }
    }
    // The loop below uses one index for both lists, so a lost or doubled event must end the test
    // here.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        if (!cases[i].message.empty()) {
            EXPECT_EQ(seen[i].message, cases[i].message);
        }
        EXPECT_EQ(seen[i].errorID, cases[i].errorID);
        EXPECT_EQ(seen[i].stackTrace.rfind(cases[i].typePrefix, 0), 0u) << seen[i].stackTrace;
    }
    EXPECT_TRUE(runtimeReports.empty());  // every one was taken over
}

TEST_F(Uncaught, AnErrorNobodyTakesOverIsReportedByTheRuntime) {
    // The listener still sees the error but leaves its default action in place, and that action is
    // the runtime's own report.
    takeOver = false;
    Runtime::get().reportUncaughtError("left alone");
    ASSERT_EQ(runtimeReports.size(), 1u);
    EXPECT_EQ(runtimeReports[0], "[Runtime] uncaught error: left alone");
}

TEST_F(Uncaught, OneThrowingListenerNeverStopsTheOthers) {
    auto stage = Stage::create(200, 200);
    auto parent = box(0, 0, 200, 200);
    auto child = box(50, 50, 50, 50);
    stage->addChild(parent);
    parent->addChild(child);
    std::vector<std::string> heard;
    // The throwing listener is added before the recording one, here and on child, so the second is
    // heard only if dispatch goes on past the exception.
    stage->addEventListener(Event::ENTER_FRAME, [](Event&) { throw std::runtime_error("frame"); });
    stage->addEventListener(Event::ENTER_FRAME, [&](Event&) { heard.push_back("frame"); });
    child->addEventListener(MouseEvent::MOUSE_DOWN, [](Event&) { throw std::runtime_error("down"); });
    child->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event&) { heard.push_back("child down"); });
    stage->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event&) { heard.push_back("stage down"); });
    // Posted work that throws something that is not a std::exception.
    Runtime::get().post([] { throw 7; });
    Runtime::get().post([&] { heard.push_back("posted"); });

    // Posted work runs ahead of the frame listeners, which is why "posted" comes before "frame"
    // and the thrown 7 is the first error seen.
    stage->runFrame();
    // The point (60, 60) lies in child, which covers 50 to 100, so the press starts there and
    // bubbles up to the stage despite the exception on the way.
    stage->mouseDown(60, 60);
    EXPECT_EQ(heard, (std::vector<std::string>{"posted", "frame", "child down", "stage down"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, "unknown exception");
    EXPECT_EQ(seen[1].message, "frame");
    EXPECT_EQ(seen[2].message, "down");
}

TEST_F(Uncaught, APointerOutBubblesToTheStageWhenAPressedFingerSlidesOff) {
    auto stage = Stage::create(200, 200);
    auto a = box(0, 0, 100, 100);
    auto b = box(100, 0, 100, 100);
    stage->addChild(a);
    stage->addChild(b);
    std::vector<std::string> outs;
    stage->addEventListener(MouseEvent::MOUSE_OUT, [&](Event& e) {
        // The listener sits on the stage, so the target tells which sprite the pointer left.
        outs.push_back(e.target() == a.get() ? "a" : e.target() == b.get() ? "b" : "stage");
    });
    stage->mouseMove(50, 50);  // no finger down: no pointer-out on a touch screen
    stage->mouseDown(50, 50);
    stage->mouseMove(60, 50);  // still on a
    // x = 150 is past the right edge of a and inside b, so a reports the first pointer-out.
    stage->mouseMove(150, 50);
    // Both boxes end at y = 100, so this leaves b for the bare stage. Lifting the finger there
    // adds no further pointer-out.
    stage->mouseMove(150, 150);
    stage->mouseUp(150, 150);
    EXPECT_EQ(outs, (std::vector<std::string>{"a", "b"}));
}
