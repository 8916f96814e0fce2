/*
 * Turns a length in ms into timer calls that count whole seconds down on a clip. start() first
 * undoes a running countdown, then books one interval call for each whole second or, under a
 * second, a single event. tick() lowers callsLeft_ and shows the result, and both the last tick
 * and the short event finish through stop(), which clears the timer, the counters and the clip's
 * place in its parent.
 */
#include "view/game/RoomCountdown.h"

#include <cmath>
#include <string>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/Fn.h"
#include "platform/text/TextField.h"

namespace zolkavra {

RoomCountdown::RoomCountdown(platform::MovieClipPtr clip, std::function<void()> attach)
    : clip_(std::move(clip)), attach_(std::move(attach)) {}

RoomCountdown::~RoomCountdown() = default;

void RoomCountdown::start(const Value& lengthMs) {
    stop();
    auto length = ValueUtil::number(lengthMs);
    if (!length || !std::isfinite(*length) || *length <= 0) {
        Log::error("[RoomCountdown::start] bad length", ValueUtil::text(lengthMs));
        return;
    }
    const double calls = std::floor(*length / TICK_MS);
    if (calls < 1) {
        // Under a second: 1 for its time, then gone.
        show(1);
        callsLeft_ = 1;
        timerId_ = Updater::timer().addEventFromNow(*length, fn(this, &RoomCountdown::end));
        return;
    }
    // 5400 ms give 5 calls: the ticks show 4, 3, 2 and 1, the fifth ends the countdown, and the
    // odd 400 ms are dropped.
    callsLeft_ = static_cast<int>(calls);
    timerId_ = Updater::timer().addInterval(TICK_MS, calls, fn(this, &RoomCountdown::tick), nullptr);
}

void RoomCountdown::stop() {
    if (timerId_ != 0) Updater::timer().clearEvent(timerId_);
    timerId_ = 0;
    callsLeft_ = 0;
    shown_ = -1;
    if (clip_)
        if (auto parent = clip_->parent()) parent->removeChild(clip_.get());
}

void RoomCountdown::tick() {
    const int left = callsLeft_ - 1;
    callsLeft_ = left;
    if (left <= 0) {
        end();
        return;
    }
    show(left);
}

void RoomCountdown::end() { stop(); }

void RoomCountdown::show(int seconds) {
    shown_ = seconds;
    if (!clip_) return;
    if (!clip_->parent() && attach_) attach_();
    if (auto tf = clip_->getChild<platform::TextField>("tf")) TextUtil::setText(tf, std::to_string(seconds));
}

}  // namespace zolkavra
