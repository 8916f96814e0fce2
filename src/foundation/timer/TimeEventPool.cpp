/*
 * Hands events to the timer and takes them back, from a fixed array first and from slabs of 32
 * once that is used up. Slabs with room form a doubly linked list headed by open_. A full slab
 * leaves the list and is reached only through the slab_ pointer of its events, until one of them
 * comes back.
 */
#include "TimeEventPool.h"

#include <algorithm>
#include <bit>

#include "EventTimer.h"

namespace zolkavra {

struct TimeEventPool::Slab {
    static constexpr int SIZE = 32;
    static constexpr std::uint32_t ALL = 0xffffffffu;

    TimeEvent events[SIZE];
    std::uint32_t free = ALL;  // one bit per event, set when it holds none
    Slab* prev = nullptr;
    Slab* next = nullptr;
};

// slot_ is a signed 16-bit number, hence the cap. For 100 events free_ gets (100 + 63) / 64 = 2
// words, and the 28 bits past the end stay 0, so getEvent cannot pick them.
TimeEventPool::TimeEventPool(EventTimer& timer, std::size_t poolSize)
    : timer_(timer),
      size_(std::min<std::size_t>(poolSize, 32767)),
      events_(new TimeEvent[size_]),
      free_((size_ + 63) / 64, 0) {
    for (std::size_t i = 0; i < size_; ++i) {
        events_[i].slot_ = static_cast<std::int16_t>(i);
        free_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

TimeEventPool::~TimeEventPool() {
    // The timer has ended every event by now.
    while (open_) {
        Slab* s = open_;
        open_ = s->next;
        delete s;
    }
    delete reserve_;
}

std::size_t TimeEventPool::numFree() const {
    std::size_t n = 0;
    for (auto w : free_) n += static_cast<std::size_t>(std::popcount(w));
    return n;
}

bool TimeEventPool::contains(const TimeEvent* ev) const {
    // The slot of a slab event counts within its slab, so slab_ is ruled out first; the address
    // then tells apart equal slots of two pools.
    return ev && !ev->slab_ && ev->slot_ >= 0 && static_cast<std::size_t>(ev->slot_) < size_ &&
           &events_[static_cast<std::size_t>(ev->slot_)] == ev;
}

TimeEvent* TimeEventPool::getEvent() {
    for (std::size_t w = 0; w < free_.size(); ++w) {
        if (free_[w] == 0) continue;
        std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(free_[w]));
        // Clears the lowest set bit, the one just found: binary 1100 gives index 2 and leaves
        // 1000.
        free_[w] &= free_[w] - 1;
        TimeEvent* ev = &events_[i];
        ev->timer_ = &timer_;
        return ev;
    }
    if (!open_) {
        Slab* s = reserve_ ? reserve_ : new Slab;
        if (s == reserve_) reserve_ = nullptr;
        else ++slabs_;
        s->prev = s->next = nullptr;
        open_ = s;
    }
    Slab* s = open_;
    int i = std::countr_zero(s->free);
    s->free &= s->free - 1;
    if (s->free == 0) {  // full: no longer open
        open_ = s->next;
        if (open_) open_->prev = nullptr;
        s->next = nullptr;
    }
    TimeEvent* ev = &s->events[i];
    ev->slab_ = s;
    ev->slot_ = static_cast<std::int16_t>(i);
    ev->timer_ = &timer_;
    return ev;
}

void TimeEventPool::giveBack(TimeEvent* ev) {
    if (!ev->slab_) {
        auto i = static_cast<std::size_t>(ev->slot_);
        free_[i / 64] |= std::uint64_t{1} << (i % 64);
        return;
    }
    auto* s = static_cast<Slab*>(ev->slab_);
    const bool wasFull = s->free == 0;
    s->free |= std::uint32_t{1} << ev->slot_;
    if (wasFull) {
        s->prev = nullptr;
        s->next = open_;
        if (open_) open_->prev = s;
        open_ = s;
    }
    if (s->free != Slab::ALL) return;
    // Every event of the slab has ended: release it, or keep it as the reserve.
    if (s->prev) s->prev->next = s->next;
    else open_ = s->next;
    if (s->next) s->next->prev = s->prev;
    if (!reserve_) {
        // The reserve has all its bits set and stays counted in slabs_, so getEvent resets only
        // its links.
        reserve_ = s;
    } else {
        // ev lives inside this slab and is gone from here on.
        delete s;
        --slabs_;
    }
}

}  // namespace zolkavra
