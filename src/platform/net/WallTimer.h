#pragma once
// One-shot wall-clock timers of the platform, apart from the app's frame-loop scheduler:
// the call layer's time-outs and retries run on them. Due times are on the platform's
// runtime clock, so a test on the manual clock steps through them; they fire between
// frames (the stage polls them at the start of each frame).
#include <cstdint>
#include <functional>

namespace zolkavra::platform {

class WallTimer {
public:
    // Calls `f` once, `delayMs` from now. Returns an id (never 0).
    static std::uint64_t start(double delayMs, std::function<void()> f);
    // Cancels a timer that has not fired; an unknown id does nothing.
    static void cancel(std::uint64_t id);
    // Fires the timers that are due, in due order; timers started by a firing timer wait
    // for the next poll unless they are due already.
    static void poll();
    static std::size_t pending();
};

}  // namespace zolkavra::platform
