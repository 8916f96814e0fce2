#pragma once
// The waiting room's countdown: whole seconds left on the clip `roomChrono` (text child
// `tf`), one tick a second, the clip attached only while it counts. Nothing shows during
// the first second; the last tick (0) takes the clip away. A countdown shorter than a
// second shows 1 for its time and ends: the clip never shows a negative or empty number.
#include <functional>
#include <memory>

#include "platform/core/Alive.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"

namespace zolkavra {

class RoomCountdown : public Alive {
public:
    static constexpr double TICK_MS = 1000;

    // `attach` puts the clip where it shows (docked, without input).
    RoomCountdown(platform::MovieClipPtr clip, std::function<void()> attach);
    ~RoomCountdown() override;
    RoomCountdown(const RoomCountdown&) = delete;
    RoomCountdown& operator=(const RoomCountdown&) = delete;

    // A length in ms; a new countdown takes the place of a running one. A length that is no
    // number, or not above 0, is logged and stops the countdown.
    void start(const Value& lengthMs);
    void stop();
    // The timer id of the running countdown (roomChronoTOID), 0 when none runs.
    unsigned timerId() const { return timerId_; }
    // The number shown, or -1 while nothing is.
    int shown() const { return shown_; }
    const platform::MovieClipPtr& clip() const { return clip_; }

private:
    void tick();
    void end();
    void show(int seconds);

    platform::MovieClipPtr clip_;
    std::function<void()> attach_;
    unsigned timerId_ = 0;
    int callsLeft_ = 0;
    int shown_ = -1;
};

}  // namespace zolkavra
