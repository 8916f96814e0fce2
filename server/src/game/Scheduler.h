#pragma once
// One-shot timed calls on the game server's thread, and its clock. The rooms run their
// whole match on it; tests may drive one by hand.
#include <cstdint>
#include <functional>

namespace zolkavra::server::game {

class Scheduler {
public:
    using Id = std::uint64_t;

    virtual ~Scheduler() = default;
    // Monotonic milliseconds.
    virtual std::int64_t nowMs() const = 0;
    // Calls `call` once, `ms` from now (at once for 0 or less, after the current call).
    virtual Id after(std::int64_t ms, std::function<void()> call) = 0;
    // Nothing for an id that is done or unknown.
    virtual void cancel(Id id) = 0;
};

}  // namespace zolkavra::server::game
