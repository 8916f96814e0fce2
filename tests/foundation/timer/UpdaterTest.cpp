/*
 * Drives Updater with a manual clock and checks what one frame does: it fixes the app time, runs
 * due timers, then listeners, then the once-a-second tick. Most tests use the fixture, where
 * advancing the stage moves the clock and runs the frame; the last two set up their own clock and
 * call update() by hand. Updater is static and keeps the first stage it is given, so each test
 * needs it to start without one.
 */
#include <gtest/gtest.h>

#include "TimerFixture.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;
using namespace zolkavra::testing;
using Names = std::vector<std::string>;

using UpdaterTest = TimerFixture;

TEST_F(UpdaterTest, InitSetsTheClocksAndASecondInitChangesNothing) {
    EXPECT_EQ(Updater::stage(), stage.get());
    EXPECT_EQ(Updater::applicationFPS(), 30);
    EXPECT_EQ(Updater::realFPS(), 30);
    EXPECT_EQ(Updater::totalTime(), WALL_START);
    EXPECT_EQ(Updater::startTime(), RUNTIME_START);
    EXPECT_EQ(Updater::offsetTime(), WALL_START - RUNTIME_START);
    EXPECT_EQ(Updater::timeScale(), 1);
    EXPECT_GT(Updater::offsetMemory(), 0);

    // The second stage differs in frame rate (60) and the clock has moved by 500, so a repeated
    // init that took effect would show in the values below.
    EventTimer* first = &Updater::timer();
    auto other = platform::Stage::create(100, 100, 60);
    clock->advance(500);
    Updater::init(other);
    EXPECT_EQ(Updater::stage(), stage.get());
    EXPECT_EQ(Updater::applicationFPS(), 30);
    EXPECT_EQ(Updater::startTime(), RUNTIME_START);
    EXPECT_EQ(&Updater::timer(), first);
    int frames = 0;
    Updater::addListener([&] { ++frames; });
    other->advance(10);  // the second stage got no frame hook
    EXPECT_EQ(frames, 0);
    frame(10);
    EXPECT_EQ(frames, 1);
}

TEST_F(UpdaterTest, AFrameRunsClockTimersListenersThenTick) {
    Names seen;
    timer().addEventFromNow(10, [&] { seen.push_back("timer at " + std::to_string(Updater::totalTime() - WALL_START)); });
    Updater::addListener([&] { seen.push_back("listener"); });
    Updater::onTick().add([&] { seen.push_back("tick"); });
    // A full 1000 ms is needed for the tick: the wall clock starts exactly on a second, and a
    // shorter frame would stay within it.
    frame(1000);
    EXPECT_EQ(seen, (Names{"timer at 1000.000000", "listener", "tick"}));
}

TEST_F(UpdaterTest, TheAppClockIsFixedForTheFrameAndIgnoresTheDeviceClock) {
    std::vector<double> appClock, timerClock;
    timer().addEventFromNow(0, [&] {
        clock->advance(7);  // time passes inside the frame
        appClock.push_back(Updater::totalTime());
        timerClock.push_back(timer().currentTime());
    });
    // Only the wall clock jumps. The app time still comes out as WALL_START + 100, which equals
    // runtime 1100 plus the offset taken at init, while the timer reads the running clock: 1000 +
    // 100 + 7.
    clock->setWall(0);  // the user changes the device clock
    frame(100);
    EXPECT_EQ(appClock, (std::vector<double>{WALL_START + 100}));
    EXPECT_EQ(timerClock, (std::vector<double>{RUNTIME_START + 107}));
}

TEST_F(UpdaterTest, RatioAndMeasuredFrameRate) {
    for (int i = 0; i < 29; ++i) {
        frame(50);
        // At 30 FPS a frame should last 1000 / 30 = 33.3 ms, so 50 ms gives a ratio of 1.5.
        EXPECT_DOUBLE_EQ(Updater::ratio(), 1.5);
        EXPECT_EQ(Updater::deltaTime(), 50);
    }
    EXPECT_EQ(Updater::realFPS(), 30);  // not measured before 30 frames
    frame(50);
    // Thirty frames of 50 ms take 1500 ms, which is 20 frames a second.
    EXPECT_EQ(Updater::realFPS(), 20);

    // A frame without time passing keeps the last delta.
    frame(0);
    EXPECT_EQ(Updater::deltaTime(), 50);
}

TEST_F(UpdaterTest, FramesWithoutTimePassingKeepTheMeasuredRate) {
    // Takes the runtime clock from 1000 back to 0, where it stays. Thirty frames then span no
    // time, and dividing by that span would give no usable rate.
    clock->advance(-RUNTIME_START);
    for (int i = 0; i < 30; ++i) frame(0);
    EXPECT_EQ(Updater::realFPS(), 30);
}

TEST_F(UpdaterTest, OneTickPerFrameAtMost) {
    int ticks = 0;
    Updater::onTick().add([&] { ++ticks; });
    frame(400);
    frame(400);
    EXPECT_EQ(ticks, 0);  // 22:13:20.800: still the same second
    frame(400);
    EXPECT_EQ(ticks, 1);
    clock->advance(10'000);  // ten seconds in the background without frames
    frame(0);
    // Ten seconds went by, yet the frame ticks once: missed seconds are not made up.
    EXPECT_EQ(ticks, 2);
    frame(33);
    EXPECT_EQ(ticks, 2);
}

TEST_F(UpdaterTest, PausedApplicationSkipsWholeFrames) {
    int timed = 0, listened = 0, ticks = 0;
    timer().addEventFromNow(10, [&] { ++timed; });
    Updater::addListener([&] { ++listened; });
    Updater::onTick().add([&] { ++ticks; });
    Updater::pauseApplication();
    frame(2000);
    EXPECT_EQ(timed + listened + ticks, 0);
    EXPECT_EQ(Updater::totalTime(), WALL_START);
    Updater::resumeApplication();
    // Ten more milliseconds alone would not reach a new second. The tick comes because the clock
    // ran on during the pause, to 2010 ms in all; the overdue timer fires now as well, once.
    frame(10);
    EXPECT_EQ(timed, 1);
    EXPECT_EQ(listened, 1);
    EXPECT_EQ(ticks, 1);
}

TEST_F(UpdaterTest, ListenersAreKeptOnceAndRemovedByIdentity) {
    Names seen;
    Recorder a(seen, "a"), b(seen, "b");
    Updater::addListener(fn(&a, &Recorder::hit));
    Updater::addListener(fn(&a, &Recorder::hit));  // the return-to-foreground re-add
    Updater::addListener(fn(&b, &Recorder::hit));
    frame();
    // This fn() is a new object, so removal has to match on target and method. One call is enough
    // because the repeated add left a single entry.
    Updater::removeListener(fn(&a, &Recorder::hit));
    frame();
    EXPECT_EQ(seen, (Names{"a", "b", "b"}));
}

TEST_F(UpdaterTest, TimeStringIsTheLocalWallClockNow) {
    // 9 h, 5 min, 3 s and 7 ms add up to 32,703,007 ms. No frame runs before the check, so the
    // string must read the wall clock directly.
    clock->setWall(32'703'007);  // 1970-01-01 09:05:03.007 UTC
    EXPECT_EQ(Updater::getTimeString(), "[09:05:03-007]");
}

TEST(UpdaterWithoutStage, RunsByHandAndAStageMayComeLater) {
    auto clock = std::make_shared<platform::ManualClock>(0, WALL_START);
    platform::setClock(clock);
    Updater::init(nullptr);
    EXPECT_EQ(Updater::stage(), nullptr);
    EXPECT_EQ(Updater::applicationFPS(), 30);
    int runs = 0;
    Updater::timer().addEventFromNow(50, [&] { ++runs; });
    clock->advance(50);
    Updater::update();
    EXPECT_EQ(runs, 1);

    // The first stage still takes: its frame rate, and the scheduler's events stay.
    auto id = Updater::timer().addEventFromNow(100, [&] { ++runs; });
    // The event added at 50 is due at 150. It has to survive the second init and then fire through
    // the new stage's frame hook, with no call to update().
    auto stage = platform::Stage::create(540, 960, 60);
    Updater::init(stage);
    EXPECT_EQ(Updater::applicationFPS(), 60);
    EXPECT_NE(Updater::timer().getEventById(id), nullptr);
    stage->advance(100);
    EXPECT_EQ(runs, 2);
}

TEST(UpdaterWithoutStage, NoAutoUpdateLeavesTheFramesToTheOwner) {
    platform::setClock(std::make_shared<platform::ManualClock>(0, WALL_START));
    auto stage = platform::Stage::create(540, 960);
    // With false the stage gets no frame hook, so advancing it moves time but reaches no listener
    // until update() is called.
    Updater::init(stage, false);
    int frames = 0;
    Updater::addListener([&] { ++frames; });
    stage->advance(33);
    EXPECT_EQ(frames, 0);
    Updater::update();
    EXPECT_EQ(frames, 1);
}
