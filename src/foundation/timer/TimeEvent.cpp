/*
 * Lets the holder of a scheduled event run, shift, pause or cancel it. A change to the due time or
 * the pause flag is made on the event's own fields first and then passed to the owning timer
 * through reposition, which therefore sees the new values. On an event without a timer or with ID
 * 0 these operations do nothing.
 */
#include "TimeEvent.h"

#include <string>

#include "EventTimer.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {
std::string num(double v) { return ValueUtil::numberText(v); }
}  // namespace

bool TimeEvent::check(double now) {
    if (!timer_ || ID_ == 0) return false;
    if (now < static_cast<double>(time_)) return false;
    if (!paused_) timer_->runEvent(this);
    return true;
}

void TimeEvent::call() {
    if (timer_ && ID_ != 0) timer_->invokeCall(this);
}

void TimeEvent::move(double newTime) {
    if (!timer_ || ID_ == 0) return;
    const auto old = time_;
    time_ = EventTimer::toTime(newTime);
    if (log_)
        EventTimer::debugLine("[TimeEvent::move]|" + std::to_string(ID_) + "|" + std::to_string(old) + " -> " +
                              std::to_string(time_));
    timer_->reposition(this);
}

void TimeEvent::delay(double timeToAdd) {
    if (!timer_ || ID_ == 0) return;
    // Counts from the old due time and not from the present: an event due at 5000 and delayed by
    // 200 is due at 5200, whatever the clock reads.
    time_ = EventTimer::toTime(static_cast<double>(time_) + timeToAdd);
    if (log_) EventTimer::debugLine("[TimeEvent::delay]|" + std::to_string(ID_) + "|" + num(timeToAdd));
    timer_->reposition(this);
}

void TimeEvent::pause() {
    if (!timer_ || ID_ == 0) return;
    paused_ = true;
    pauseTimeLeft_ = static_cast<double>(time_) - timer_->currentTime();
    if (log_) EventTimer::debugLine("[TimeEvent::pause]|" + std::to_string(ID_) + "|" + num(pauseTimeLeft_));
    timer_->reposition(this);
}

void TimeEvent::resume() {
    if (!timer_ || ID_ == 0) return;
    paused_ = false;
    // Time spent paused does not count. An event due at 5000 and paused at 4200 has 800 left;
    // resumed at 9000, it is due at 9800.
    time_ = EventTimer::toTime(timer_->currentTime() + pauseTimeLeft_);
    if (log_) EventTimer::debugLine("[TimeEvent::resume]|" + std::to_string(ID_) + "|" + num(pauseTimeLeft_));
    timer_->reposition(this);
}

void TimeEvent::reset() {
    // The timer frees the event; nothing of it may be touched afterwards.
    if (timer_ && ID_ != 0) timer_->removeEvent(this);
}

void TimeEvent::startLog() {
    if (!timer_ || ID_ == 0) return;
    log_ = true;
    const std::string id = std::to_string(ID_);
    EventTimer::debugLine("[TimeEvent::startLog] start logging event|" + id);
    EventTimer::debugLine("[TimeEvent::startLog] event will be called in " +
                          num(static_cast<double>(time_) - timer_->currentTime()) + "ms|" + id);
}

}  // namespace zolkavra
