#pragma once
// The app's scheduler of timed callbacks (Updater::timer()). Times are on the timer
// clock: runtime milliseconds since start, read afresh at every use. Each event has an
// id counted from 1 and never given twice; it is cancelled by id or by its callback.
//
// A callback is an Fn (fn(this, &Foo::onTick), fn(&freeFunction)), a plain function
// pointer or a bare callable; the values after it are bound into the event and passed
// on each call. A bare callable has a key of its own, so only its id cancels it.
//
// Due events are kept in a binary heap keyed by (time, id): a pass costs in proportion
// to the events it runs, and events due at the same time run in the order they were
// scheduled. A paused event keeps its place until a pass passes it over; then it leaves
// the heap until it is resumed, and a resume later in that same pass waits for the next.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "IdIndex.h"
#include "OpenHashMap.h"
#include "TimeEvent.h"
#include "TimeEventPool.h"
#include "platform/core/Fn.h"

namespace zolkavra {

namespace timer_detail {

template <class T>
struct IsFn : std::false_type {};
template <class S>
struct IsFn<Fn<S>> : std::true_type {};

struct NoCompletion {};

// Function pointers become Fn so that they are keyed on their address.
template <class F>
auto callback(F&& f) {
    using D = std::decay_t<F>;
    if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>)
        return Fn<std::remove_pointer_t<D>>(f);
    else
        return D(std::forward<F>(f));
}

template <class C>
auto completion(C&& c) {
    if constexpr (std::is_same_v<std::decay_t<C>, std::nullptr_t>) return NoCompletion{};
    else return callback(std::forward<C>(c));
}

template <class F>
FnKey keyOf(const F& f) {
    if constexpr (IsFn<F>::value) {
        return f.key();
    } else {
        FnKey k;
        k.lambdaId = FnKey::nextLambdaId();
        return k;
    }
}

template <class F>
bool present(const F& f) {
    if constexpr (IsFn<F>::value) return static_cast<bool>(f);
    else return true;
}

template <class F, class C, class... T>
struct Bound {
    F f;
    [[no_unique_address]] C c;
    std::tuple<T...> args;

    void operator()(bool complete) {
        if (!complete) {
            std::apply(f, args);
        } else if constexpr (!std::is_same_v<C, NoCompletion>) {
            if (present(c)) std::apply(c, args);
        }
    }
};

}  // namespace timer_detail

// Something the timer can call with the bound values.
template <class F, class... Args>
concept TimedCallback = std::invocable<decltype(timer_detail::callback(std::declval<F>()))&, std::decay_t<Args>&...>;

template <class C, class... Args>
concept TimedCompletion =
    std::is_same_v<std::decay_t<C>, std::nullptr_t> || TimedCallback<C, Args...>;

class EventTimer {
public:
    using Id = std::uint32_t;

    // Where the debug lines go, their parts joined by "|"; nowhere until the app wires it.
    static inline std::function<void(const std::string&)> debugSink;

    explicit EventTimer(std::size_t poolSize = TimeEventPool::DEFAULT_SIZE);
    ~EventTimer();
    EventTimer(const EventTimer&) = delete;
    EventTimer& operator=(const EventTimer&) = delete;

    // One-shot at currentTime() + delay.
    template <class F, class... Args>
        requires TimedCallback<F, Args...>
    Id addEventFromNow(double delay, F&& f, Args&&... args) {
        return schedule(currentTime() + delay, 0, 0, std::forward<F>(f), nullptr, std::forward<Args>(args)...);
    }

    // One-shot at currentTime() + 1: no pass of this frame reaches it, the next one runs it.
    template <class F, class... Args>
        requires TimedCallback<F, Args...>
    Id addEventNextFrame(F&& f, Args&&... args) {
        return schedule(currentTime() + 1, 0, 0, std::forward<F>(f), nullptr, std::forward<Args>(args)...);
    }

    // First call at currentTime() + interval, then every interval from the previous due
    // time. repeat 0: endless; n > 0: n calls, then completeFct (same arguments, or
    // nullptr), then the event ends. Fractions of interval and repeat are cut; an
    // interval of 0 gives a one-shot event.
    template <class F, class C, class... Args>
        requires TimedCallback<F, Args...> && TimedCompletion<C, Args...>
    Id addInterval(double interval, double repeat, F&& f, C&& completeFct, Args&&... args) {
        return schedule(currentTime() + wholeInterval(interval), interval, repeat, std::forward<F>(f),
                        std::forward<C>(completeFct), std::forward<Args>(args)...);
    }

    // The general form: due at the absolute time `time`, then as addInterval with
    // `interval` and `repeat` (both 0: one-shot). The values after repeat are bound.
    template <class F, class... Args>
        requires TimedCallback<F, Args...>
    Id addEvent(double time, F&& f, double interval = 0, double repeat = 0, Args&&... args) {
        return schedule(time, interval, repeat, std::forward<F>(f), nullptr, std::forward<Args>(args)...);
    }

    // Cancels the event; with callUpdate its callback runs once first.
    void clearEvent(Id id, bool callUpdate = false);
    // Cancels every event of this callback, in time order; with callUpdate each one's
    // callback runs once first (no count is taken, no completion runs).
    template <class Sig>
    void clearEvents(const Fn<Sig>& f, bool callUpdate = false) {
        clearEventsOf(f.key(), callUpdate);
    }
    template <class R, class... P>
    void clearEvents(R (*f)(P...), bool callUpdate = false) {
        clearEventsOf(Fn<R(P...)>(f).key(), callUpdate);
    }
    void clearAllEvents();
    void reset() { clearAllEvents(); }
    // Cancels everything and gives the memory back; afterwards every operation does
    // nothing and scheduling gives 0.
    void dispose();

    // The scheduled event, or null once it ended or was cancelled.
    TimeEvent* getEventById(Id id) const;
    // time - currentTime(), or 0 when the id is not scheduled.
    double getEventTimeLeft(Id id) const;
    void moveEvent(Id id, double newTime);
    void moveEventFromNow(Id id, double delay);
    void delayEvent(Id id, double timeToAdd);
    void pauseEvent(Id id);
    void resumeEvent(Id id);
    void logEvent(Id id);

    // One pass: runs the due events in time order, each at most once. A callback that
    // throws goes to the runtime's uncaught-error handling and the pass goes on.
    void update();
    // The heap is always in order; kept for callers that ask for it.
    void sortEvents() {}
    // Takes the event out of the schedule and frees it (what TimeEvent::reset uses).
    void removeEvent(TimeEvent* ev);

    // The timer clock.
    double currentTime() const;
    bool debug() const { return debug_; }
    void setDebug(bool on) { debug_ = on; }
    // The last id handed out.
    Id countID() const { return countID_; }
    std::size_t numEvents() const { return byId_.size(); }
    // The scheduled events by ascending time (a snapshot, for diagnostics).
    std::vector<TimeEvent*> events() const;
    const TimeEventPool& pool() const { return pool_; }

    // Epoch milliseconds as local hh:mm:ss-mmm.
    static std::string timeOfDay(double epochMs);

private:
    friend class TimeEvent;

    // The callback index is keyed by a hash of the key (never 0); events whose keys hash
    // alike share a chain, and the chain's events are checked against the whole key.
    struct SelfHash {
        std::uint64_t operator()(std::uint64_t h) const { return h; }
    };
    static std::uint64_t keyHash(const FnKey& k);
    static bool sameKey(const FnKey& a, const FnKey& b);
    struct RunGuard;
    struct HeapEntry {
        std::int64_t time;
        Id id;
        TimeEvent* ev;
    };

    template <class F, class C, class... Args>
    Id schedule(double time, double interval, double repeat, F&& f, C&& c, Args&&... args) {
        if (disposed_) return 0;
        using Call = decltype(timer_detail::callback(std::declval<F>()));
        using Done = decltype(timer_detail::completion(std::declval<C>()));
        using B = timer_detail::Bound<Call, Done, std::decay_t<Args>...>;
        TimeEvent* ev = acquire();
        FnKey key;
        try {
            // Built right in the event: the callback and the values are not copied again.
            B& body = ev->emplaceBody<B>([&] {
                return B{timer_detail::callback(std::forward<F>(f)), timer_detail::completion(std::forward<C>(c)),
                         std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)};
            });
            key = timer_detail::keyOf(body.f);
        } catch (...) {
            recycle(ev);
            throw;
        }
        return commit(ev, time, interval, repeat, key);
    }

    TimeEvent* acquire();
    Id commit(TimeEvent* ev, double time, double interval, double repeat, const FnKey& key);
    // Frees an event that is no longer scheduled and no longer running.
    void recycle(TimeEvent* ev);
    void clearEventsOf(const FnKey& key, bool callUpdate);
    void runEvent(TimeEvent* ev);
    void settle(TimeEvent* ev, bool callComplete);
    void invokeCall(TimeEvent* ev);
    // Puts an event back in order after its time or pause state changed.
    void reposition(TimeEvent* ev);
    void endPass();
    Id nextId();
    // A time on the timer clock in whole milliseconds: fractions cut toward zero.
    static std::int64_t toTime(double t);
    // An interval in whole milliseconds, as it is kept: fractions cut toward zero.
    static double wholeInterval(double interval);
    void logSchedule() const;
    std::string describe(const TimeEvent& ev) const;
    static void debugLine(const std::string& line);

    void heapPush(TimeEvent* ev);
    void heapErase(TimeEvent* ev);
    void heapFix(TimeEvent* ev);
    void siftUp(std::size_t i);
    void siftDown(std::size_t i);
    static bool before(const HeapEntry& a, const HeapEntry& b) {
        return a.time < b.time || (a.time == b.time && a.id < b.id);
    }
    void place(std::size_t i, const HeapEntry& e) {
        heap_[i] = e;
        e.ev->heapIndex_ = static_cast<std::int32_t>(i);
    }

    std::vector<HeapEntry> heap_;
    static constexpr std::size_t ID_WINDOW = 4096;
    IdIndex<TimeEvent*> byId_;
    OpenHashMap<std::uint64_t, TimeEvent*, SelfHash> byKey_;  // first event of each chain
    std::vector<Id> deferred_;                       // taken this pass and due again
    TimeEventPool pool_;
    Id countID_ = 0;
    std::uint32_t pass_ = 0;
    std::int64_t passNow_ = 0;
    bool inPass_ = false;
    bool debug_ = false;
    bool disposed_ = false;
    bool idsWrapped_ = false;
};

}  // namespace zolkavra
