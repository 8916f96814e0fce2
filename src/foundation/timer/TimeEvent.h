#pragma once
// One scheduled callback of the EventTimer. Its callback and bound arguments live inline
// in the event, so a pooled event is scheduled without touching the heap.
// Free (ID 0) -> scheduled -> maybe paused and resumed -> ended or cancelled -> free again.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/core/Fn.h"

namespace zolkavra {

class EventTimer;
class TimeEventPool;

class alignas(64) TimeEvent {
public:
    // Room for two Fn callbacks (the call and its completion) and a few bound values;
    // bigger bindings still work but are stored on the heap.
    static constexpr std::size_t INLINE_SIZE = 256;

    ~TimeEvent() { dropBody(); }
    TimeEvent(const TimeEvent&) = delete;
    TimeEvent& operator=(const TimeEvent&) = delete;

    // The event's id; 0 while it is free.
    std::uint32_t ID() const { return ID_; }
    // The owner while in use; null when free.
    EventTimer* timer() const { return timer_; }
    // Due time on the timer clock, whole milliseconds.
    std::int64_t time() const { return time_; }
    // 0 for a one-shot event, else the milliseconds between calls.
    double interval() const { return interval_; }
    // Calls left of a counted interval; 0 for one-shot and endless events. While the
    // callback runs it still holds the count before that call.
    std::int32_t repeat() const { return repeat_; }
    bool paused() const { return paused_; }
    // Milliseconds left when it was last paused; 0 until the first pause.
    double pauseTimeLeft() const { return pauseTimeLeft_; }
    // The identity of the callback (what clearEvents compares).
    const FnKey& key() const { return key_; }
    bool logging() const { return log_; }
    bool isReusable() const { return ID_ == 0; }

    // False when now is before the due time; otherwise runs the event unless it is paused
    // and gives true.
    bool check(double now);
    // Calls the callback with its arguments (no count is taken, no completion runs).
    void call();
    void clear() { reset(); }
    void move(double newTime);
    void delay(double timeToAdd);
    // Keeps the due time and measures the time left; a paused event is passed over.
    void pause();
    // Due again the measured time left from now (0 when it was never paused).
    void resume();
    // Cancels the event and frees it. A free event stays as it is.
    void reset();
    void startLog();

private:
    friend class EventTimer;
    friend class TimeEventPool;
    TimeEvent() = default;

    // The callback with its bound values, made in place and never moved: `invoke` gets
    // false for the callback, true for the completion of a counted interval.
    struct BodyOps {
        void (*invoke)(void*, bool);
        void (*destroy)(void*) noexcept;
    };
    template <class B, bool Inline>
    struct BodyImpl {
        static B* get(void* p) {
            if constexpr (Inline) return static_cast<B*>(p);
            else return *static_cast<B**>(p);
        }
        static void invoke(void* p, bool complete) { (*get(p))(complete); }
        static void destroy(void* p) noexcept {
            if constexpr (Inline) get(p)->~B();
            else delete get(p);
        }
        static constexpr BodyOps ops{&invoke, &destroy};
    };

    template <class B, class Make>
    B& emplaceBody(Make&& make) {
        constexpr bool fits = sizeof(B) <= INLINE_SIZE && alignof(B) <= alignof(std::max_align_t);
        B* b;
        if constexpr (fits) b = ::new (static_cast<void*>(body_)) B(make());
        else *reinterpret_cast<B**>(body_) = b = new B(make());
        bodyOps_ = &BodyImpl<B, fits>::ops;
        return *b;
    }
    // Back to a free event: every field of the schedule at its default.
    void clearState() {
        time_ = 0;
        ID_ = 0;
        keyPrev_ = keyNext_ = nullptr;
        keyHash_ = 0;
        paused_ = false;
        log_ = false;
        deferred_ = false;
        passedOver_ = false;
        key_ = FnKey{};
        interval_ = 0;
        pauseTimeLeft_ = 0;
        takenPass_ = 0;
        repeat_ = 0;
    }
    void callBody(bool complete) { bodyOps_->invoke(body_, complete); }
    void dropBody() noexcept {
        if (const BodyOps* o = bodyOps_) {
            bodyOps_ = nullptr;
            o->destroy(body_);
        }
    }

    // What scheduling, the heap and cancelling touch shares the first cache line.
    std::int64_t time_ = 0;
    std::uint32_t ID_ = 0;
    std::int32_t heapIndex_ = -1;  // place in the owner's heap, -1 when not in it
    // Events whose callbacks hash alike, chained for clearEvents.
    TimeEvent* keyPrev_ = nullptr;
    TimeEvent* keyNext_ = nullptr;
    std::uint64_t keyHash_ = 0;
    const BodyOps* bodyOps_ = nullptr;
    EventTimer* timer_ = nullptr;
    // Calls of the body under way: a cancelled event keeps its body until they return,
    // and is not handed out again before.
    std::int16_t running_ = 0;
    std::int16_t slot_ = -1;  // index in the pool, or in its slab when made beyond the pool
    bool paused_ = false;
    bool log_ = false;
    bool deferred_ = false;  // waits for the end of the pass to go back into the heap
    bool passedOver_ = false;  // paused and passed over by a pass: out of the heap until resumed

    FnKey key_;
    double interval_ = 0;
    double pauseTimeLeft_ = 0;
    void* slab_ = nullptr;         // the storage of an event made beyond the pool
    std::uint32_t takenPass_ = 0;  // the owner's pass that last ran it
    std::int32_t repeat_ = 0;
    alignas(std::max_align_t) unsigned char body_[INLINE_SIZE];
};

}  // namespace zolkavra
