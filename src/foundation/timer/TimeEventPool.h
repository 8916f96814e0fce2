#pragma once
// The events a scheduler reuses: all made up front, handed out first-free in pool order,
// so the app does not allocate for its timers while no more than the pool's size are live.
// Events beyond the pool do not join it: each is made when needed and destroyed when it
// ends. Their storage comes in slabs of a few dozen, and a slab whose events have all
// ended goes back to the system (one is kept in reserve), so a burst of timers does not
// pay the allocator once per event.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TimeEvent.h"

namespace zolkavra {

class EventTimer;

class TimeEventPool {
public:
    static constexpr std::size_t DEFAULT_SIZE = 30;

    // At most 32767 events.
    explicit TimeEventPool(EventTimer& timer, std::size_t poolSize = DEFAULT_SIZE);
    ~TimeEventPool();
    TimeEventPool(const TimeEventPool&) = delete;
    TimeEventPool& operator=(const TimeEventPool&) = delete;

    std::size_t size() const { return size_; }
    std::size_t numFree() const;
    bool contains(const TimeEvent* ev) const;
    // Slabs holding events made beyond the pool (the reserve included).
    std::size_t numSlabs() const { return slabs_; }

private:
    friend class EventTimer;
    struct Slab;

    // The first free pooled event, bound to the timer; when all are in use, a new event
    // beyond the pool. Only the timer asks, right before scheduling it.
    TimeEvent* getEvent();
    // An event that ended and no call holds any more.
    void giveBack(TimeEvent* ev);

    EventTimer& timer_;
    std::size_t size_;
    std::unique_ptr<TimeEvent[]> events_;
    std::vector<std::uint64_t> free_;  // one bit per pooled event, set when free
    Slab* open_ = nullptr;             // slabs with room, linked
    Slab* reserve_ = nullptr;          // one empty slab kept for the next burst
    std::size_t slabs_ = 0;
};

}  // namespace zolkavra
