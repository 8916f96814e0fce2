/*
 * Keeps the app clock and the frame statistics in one shared state and drives the timed work of
 * the app from it. init takes the first clock readings and, given a stage, can hook the frame
 * event, which calls update while the app is not paused. update moves the clock before anything
 * else, so timed events, updated listeners and onTick, run in that order, read the same totalTime.
 */
#include "Updater.h"

#include <cmath>

#include "EventTimer.h"
#include "platform/core/Clock.h"
#include "platform/core/Event.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {

struct State {
    std::weak_ptr<platform::Stage> stage;
    bool hasStage = false;
    double applicationFPS = 30;
    double realFPS = 30;
    double startTime = 0;
    double totalTime = 0;
    double offsetTime = 0;
    double deltaTime = 0;
    double ratio = 0;
    double timeScale = 1;
    double offsetMemory = 0;
    double oldTime = 0;
    bool isPaused = false;
    int fpsCount = 0;
    double sumRatio = 0;
    std::unique_ptr<EventTimer> timer;
    Signal<> updated;
    Signal<> onTick;
};

// Built on first use, so getters called before init give the defaults above, such as a time scale
// of 1.
State& state() {
    static State s;
    return s;
}

void reportThrown(std::exception_ptr error) { platform::Runtime::get().reportUncaughtError(error); }

void onEnterFrame(platform::Event&) {
    // Only this hook looks at the pause flag; a direct call of update runs regardless. The clock
    // is read afresh, so the first update after a pause spans all of it.
    if (!state().isPaused) Updater::update();
}

}  // namespace

void Updater::init(const std::shared_ptr<platform::Stage>& stage, bool autoUpdate) {
    auto& s = state();
    if (s.hasStage) return;
    auto& clock = platform::clock();
    s.applicationFPS = stage ? stage->frameRate() : 30;
    s.realFPS = s.applicationFPS;
    s.totalTime = clock.wallMs();
    s.startTime = clock.runtimeMs();
    // Turns runtime milliseconds into epoch time. With a wall clock of 1000000 and a runtime of
    // 400 the offset is 999600, so at runtime 416 totalTime is 1000016. Later changes of the wall
    // clock do not reach it.
    s.offsetTime = s.totalTime - s.startTime;
    s.timeScale = 1;
    // An earlier stage-less init already made the scheduler: its events stay.
    if (!s.timer) s.timer = std::make_unique<EventTimer>();
    s.offsetMemory = platform::Runtime::get().memoryInUse();
    if (stage) {
        s.stage = stage;
        s.hasStage = true;
        // The frame hook is a free function, so the stage holds nothing of ours alive.
        if (autoUpdate) stage->addEventListener(platform::Event::ENTER_FRAME, fn(&onEnterFrame));
    }
}

void Updater::update() {
    auto& s = state();
    s.oldTime = s.totalTime;
    s.totalTime = platform::clock().runtimeMs() + s.offsetTime;
    if (s.totalTime > s.oldTime) s.deltaTime = (s.totalTime - s.oldTime) * s.timeScale;
    // 1 means a frame on schedule: at 30 frames a second, a delta of 50 ms gives 1.5.
    s.ratio = s.applicationFPS * s.deltaTime / 1000;
    ++s.fpsCount;
    s.sumRatio += s.ratio;
    // Thirty frames whose ratios add up to 60 took twice their planned time: 30 * 30 * 1 / 60 =
    // 15. The time scale in the product cancels the one inside deltaTime.
    if (s.fpsCount >= DELTA_FPS) {
        // No time went by over the whole measurement: keep the last rate.
        if (s.sumRatio > 0) s.realFPS = std::trunc(s.applicationFPS * DELTA_FPS * s.timeScale / s.sumRatio);
        s.fpsCount = 0;
        s.sumRatio = 0;
    }
    timer().update();
    // A listener that throws is reported; the other listeners and the tick still run.
    s.updated.dispatchGuarded(&reportThrown);
    if (std::floor(s.oldTime / 1000) < std::floor(s.totalTime / 1000)) s.onTick.dispatchGuarded(&reportThrown);
}

void Updater::addListener(const Fn<void()>& listener) { state().updated.add(listener); }

void Updater::removeListener(const Fn<void()>& listener) { state().updated.remove(listener); }

void Updater::pauseApplication() { state().isPaused = true; }

void Updater::resumeApplication() { state().isPaused = false; }

std::string Updater::getTimeString() { return "[" + EventTimer::timeOfDay(platform::clock().wallMs()) + "]"; }

// The lock ends with this statement, so the raw pointer owns nothing and lasts only as long as
// someone else holds the stage. It is null once the stage is gone.
platform::Stage* Updater::stage() { return state().stage.lock().get(); }
double Updater::applicationFPS() { return state().applicationFPS; }
double Updater::realFPS() { return state().realFPS; }
double Updater::startTime() { return state().startTime; }
double Updater::totalTime() { return state().totalTime; }
double Updater::offsetTime() { return state().offsetTime; }
double Updater::deltaTime() { return state().deltaTime; }
double Updater::ratio() { return state().ratio; }
double Updater::timeScale() { return state().timeScale; }
double Updater::offsetMemory() { return state().offsetMemory; }
double Updater::totalMemory() { return platform::Runtime::get().memoryInUse() - state().offsetMemory; }

EventTimer& Updater::timer() {
    auto& s = state();
    // Made by init; a caller that comes first gets the same scheduler that init keeps.
    if (!s.timer) s.timer = std::make_unique<EventTimer>();
    return *s.timer;
}

Signal<>& Updater::updated() { return state().updated; }
Signal<>& Updater::onTick() { return state().onTick; }

}  // namespace zolkavra
