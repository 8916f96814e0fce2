#pragma once
// Typed event channel. A listener added during a dispatch waits for the next one;
// a listener removed during a dispatch is not called. Adding a listener that is
// already there changes nothing.
#include <cstddef>
#include <deque>
#include <exception>
#include <utility>

#include "platform/core/Fn.h"

namespace zolkavra {

template <class... A>
class Signal {
public:
    using Listener = Fn<void(A...)>;

    Signal() = default;
    // A copy takes the listeners, never the state of a dispatch running on the original.
    Signal(const Signal& o) : slots_(o.slots_), live_(o.live_) {}
    Signal& operator=(const Signal& o) {
        if (this != &o) {
            slots_ = o.slots_;
            live_ = o.live_;
        }
        return *this;
    }
    Signal(Signal&& o) noexcept : slots_(std::move(o.slots_)), live_(std::exchange(o.live_, 0)) {}
    Signal& operator=(Signal&& o) noexcept {
        if (this != &o) {
            slots_ = std::move(o.slots_);
            live_ = std::exchange(o.live_, 0);
        }
        return *this;
    }
    // A listener may destroy the signal with the object that holds it (a loader closed
    // and dropped from its own completion): the dispatches running on it stop at once.
    ~Signal() {
        if (stopped_) *stopped_ = true;
    }

    void add(const Listener& l) { insert(l, false); }
    void addOnce(const Listener& l) { insert(l, true); }

    void remove(const Listener& l) {
        for (auto& s : slots_)
            if (!s.removed && s.fn == l) kill(s);
        compact();
    }
    void removeAll() {
        for (auto& s : slots_)
            if (!s.removed) kill(s);
        compact();
    }
    bool has(const Listener& l) const {
        for (auto& s : slots_)
            if (!s.removed && s.fn == l) return true;
        return false;
    }
    std::size_t numListeners() const { return live_; }

    void dispatch(A... a) {
        each([&](Listener& f) { f(a...); });
    }
    // As dispatch, but a listener that throws hands its exception to onThrow and the
    // listeners after it still run.
    template <class OnThrow>
    void dispatchGuarded(OnThrow&& onThrow, A... a) {
        each([&](Listener& f) {
            try {
                f(a...);
            } catch (...) {
                onThrow(std::current_exception());
            }
        });
    }

private:
    template <class Call>
    void each(Call&& call) {
        // References into a deque stay valid while it only grows at the back,
        // and nothing is erased while a dispatch runs.
        const std::size_t n = slots_.size();
        bool stopped = false;
        bool* outer = stopped_;
        stopped_ = &stopped;
        ++depth_;
        struct Guard {
            Signal* s;
            bool& stopped;
            bool* outer;
            ~Guard() {
                if (stopped) {  // the signal is gone; tell the dispatch this one ran inside
                    if (outer) *outer = true;
                    return;
                }
                s->stopped_ = outer;
                if (--s->depth_ == 0) s->compact();
            }
        } guard{this, stopped, outer};
        for (std::size_t i = 0; i < n && !stopped; ++i) {
            Slot& s = slots_[i];
            if (s.removed) continue;
            if (s.once) kill(s);
            call(s.fn);
        }
    }

    struct Slot {
        Listener fn;
        bool once = false;
        bool removed = false;
    };

    void insert(const Listener& l, bool once) {
        if (!l) return;
        for (auto& s : slots_)
            if (!s.removed && s.fn == l) return;
        slots_.push_back(Slot{l, once, false});
        ++live_;
    }
    void kill(Slot& s) {
        s.removed = true;
        --live_;
    }
    void compact() {
        if (depth_ > 0) return;
        // The callable of a removed slot may still be on the stack of a running
        // dispatch only while depth_ > 0, so dropping them here is safe.
        std::deque<Slot> kept;
        bool any = false;
        for (auto& s : slots_) any |= s.removed;
        if (!any) return;
        for (auto& s : slots_)
            if (!s.removed) kept.push_back(std::move(s));
        slots_.swap(kept);
    }

    std::deque<Slot> slots_;
    std::size_t live_ = 0;
    int depth_ = 0;
    bool* stopped_ = nullptr;  // set by the innermost running dispatch
};

}  // namespace zolkavra
