/*
 * Counts a given time down on the shared timer clock and draws what is left as the width of a bar.
 * startChrono hooks onFrame to the Updater, and onFrame unhooks it through stopChrono once nothing
 * is left. The times are worked out from the clock at each call, not added up frame by frame.
 */
#include "view/game/GameChrono.h"

#include <algorithm>
#include <cmath>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Log.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

GameChrono::GameChrono(const ContainerPtr& container) : BoardWidget("mcGameChrono", container) {
    setName("chrono");
    setBar(1);
}

void GameChrono::startChrono(double ms) {
    // The length comes from the server: one that is no length runs out at once.
    if (!std::isfinite(ms) || ms < 0) {
        Log::warning("[GameChrono::startChrono] not an answer time", ms);
        ms = 0;
    }
    totalTime_ = ms;
    startTime_ = Updater::timer().currentTime();
    // A restart while running must not add the listener a second time; the new length and start
    // time are enough.
    if (!running_) Updater::addListener(fn(this, &GameChrono::onFrame));
    running_ = true;
    onFrame();
}

void GameChrono::stopChrono() {
    // Set to 0 rather than emptied, so started() stays true.
    totalTime_ = 0;
    if (running_) Updater::removeListener(fn(this, &GameChrono::onFrame));
    running_ = false;
}

double GameChrono::timeLeft() const {
    if (!totalTime_) return 0;
    return *totalTime_ - (Updater::timer().currentTime() - startTime_);
}

double GameChrono::timeElapsed() const {
    if (!totalTime_) return 0;
    return Updater::timer().currentTime() - startTime_;
}

void GameChrono::onFrame() {
    double total = totalTime();
    double left = timeLeft();
    // With 8000 ms started and 2000 gone, 6000 / 8000 scales the bar to 0.75; a total of 0 empties
    // it without dividing.
    setBar(total > 0 ? left / total : 0);
    if (left <= 0) stopChrono();
}

void GameChrono::setBar(double share) {
    if (auto bar = part("bar")) bar->setScaleX(std::clamp(share, 0.0, 1.0));
}

void GameChrono::clear() { setBar(1); }

void GameChrono::show() {
    attach();
    setBar(1);
    auto self = shared_from_this();
    Tween::killTweensOf(self);
    Tween::fromTo(self, 0.5, {.alpha = 0}, {.alpha = 1});
}

void GameChrono::hide() { detach(); }

void GameChrono::dispose() {
    stopChrono();
    Tween::killTweensOf(static_cast<const void*>(this));
    forgetContainer();
}

}  // namespace zolkavra
