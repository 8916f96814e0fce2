/*
 * Runs callbacks when their time comes. commit enters an event in the id index, in a chain of
 * events with the same key hash if it has a key, and in a heap ordered by time; removeEvent undoes
 * this. update takes due events from the heap and hands them to runEvent, which calls the body and
 * lets settle end the event or set its next time. A callback may cancel or move events, its own
 * included, so ids are checked again after a call. Event storage is pooled and reused.
 */
#include "EventTimer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/utils/ValueUtil.h"
#include "platform/core/Clock.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {

// Whole milliseconds far beyond any run, so that sums of times never overflow.
constexpr double MAX_TIME = 1e15;

// The map's hasher passes this value on unchanged, so the key's bits have to be spread here.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// NaN becomes 0 and infinities become the limit, so the callers can cast the result to an integer
// without leaving its range. The cut is toward zero: -2.7 gives -2.
double cutWhole(double v, double limit) {
    if (std::isnan(v)) return 0;
    return std::trunc(std::clamp(v, -limit, limit));
}

// A list that stays on the stack while it is short: cancelling a few events must not
// allocate.
template <class T, std::size_t N>
class ShortList {
public:
    explicit ShortList(std::size_t n) : size_(n) {
        if (n > N) spill_.resize(n);
    }
    T* data() { return size_ > N ? spill_.data() : local_.data(); }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    T& operator[](std::size_t i) { return data()[i]; }

private:
    std::size_t size_;
    std::array<T, N> local_;  // left unset: only the first size_ are used
    std::vector<T> spill_;
};

// Holds a time and an id instead of a pointer, so a list of these stays usable when callbacks
// cancel events. The order is the heap's own.
struct Due {
    std::int64_t time;
    EventTimer::Id id;
    bool operator<(const Due& o) const { return time < o.time || (time == o.time && id < o.id); }
};

const std::string DASHES(48, '-');

// Eight bytes of a key's member-pointer part.
std::uint64_t word(const FnKey& k, std::size_t at) {
    std::uint64_t w;
    // Copying the bytes makes no demand on their alignment.
    std::memcpy(&w, k.method.data() + at, 8);
    return w;
}

}  // namespace

// 0 is kept free to mean "in no chain", so a hash of 0 becomes 1. Different keys can share a hash;
// sameKey settles that.
std::uint64_t EventTimer::keyHash(const FnKey& k) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.target) * 0x9e3779b97f4a7c15ULL;
    h ^= word(k, 0) * 0xc2b2ae3d27d4eb4fULL;
    h ^= word(k, 8) * 0x165667b19e3779f9ULL;
    h ^= k.lambdaId * 0xd6e8feb86659fd93ULL;
    h = mix(h);
    return h ? h : 1;
}

bool EventTimer::sameKey(const FnKey& a, const FnKey& b) {
    return a.target == b.target && a.lambdaId == b.lambdaId && word(a, 0) == word(b, 0) && word(a, 8) == word(b, 8);
}

EventTimer::EventTimer(std::size_t poolSize)
    : byId_(ID_WINDOW, poolSize + 2), byKey_(poolSize + 2), pool_(*this, poolSize) {
    heap_.reserve(poolSize + 2);
    deferred_.reserve(poolSize + 2);
}

// Clearing here, while the members still exist, matters because destructors of bound values can
// call back into the timer.
EventTimer::~EventTimer() { clearAllEvents(); }

std::int64_t EventTimer::toTime(double t) { return static_cast<std::int64_t>(cutWhole(t, MAX_TIME)); }

double EventTimer::wholeInterval(double interval) { return cutWhole(interval, MAX_TIME); }

double EventTimer::currentTime() const { return platform::clock().runtimeMs(); }

EventTimer::Id EventTimer::nextId() {
    // After 2^32 ids the count wraps; even then 0 and live ids are never handed out.
    for (;;) {
        ++countID_;
        if (countID_ == 0) {
            idsWrapped_ = true;
            continue;
        }
        // Before the first wrap every number is new, so the lookup is spared.
        if (!idsWrapped_ || !byId_.find(countID_)) return countID_;
    }
}

TimeEvent* EventTimer::acquire() { return pool_.getEvent(); }

EventTimer::Id EventTimer::commit(TimeEvent* ev, double time, double interval, double repeat, const FnKey& key) {
    const Id id = nextId();
    ev->ID_ = id;
    ev->time_ = toTime(time);
    ev->interval_ = wholeInterval(interval);
    // The limit is the largest 32-bit signed value, which keeps the cast in range. 2.9 becomes 2;
    // a negative count is never counted down in settle and so acts as endless.
    ev->repeat_ = static_cast<std::int32_t>(cutWhole(repeat, 2147483647.0));
    ev->key_ = key;
    byId_.insert(id, ev);
    if (!key.empty()) {
        ev->keyHash_ = keyHash(key);
        // The map holds the first event of each chain. A new event goes in front, which costs the
        // same however long the chain is.
        TimeEvent*& head = byKey_[ev->keyHash_];
        ev->keyPrev_ = nullptr;
        ev->keyNext_ = head;
        if (head) head->keyPrev_ = ev;
        head = ev;
    }
    // Comes last because the heap entry copies the time and id set above.
    reposition(ev);
    return id;
}

void EventTimer::recycle(TimeEvent* ev) {
    // Cleared before the body is dropped: if a bound value's destructor asks to remove this event
    // again, removeEvent sees a foreign timer and returns.
    ev->timer_ = nullptr;
    ev->dropBody();
    pool_.giveBack(ev);
}

void EventTimer::removeEvent(TimeEvent* ev) {
    // An event already removed has id 0, so removing it a second time, even while its body still
    // runs, does nothing.
    if (!ev || ev->timer_ != this || ev->ID_ == 0) return;
    const Id id = ev->ID_;
    byId_.erase(id);
    if (ev->keyHash_ != 0) {
        // An event further down the chain is bypassed by its predecessor. A first event hands the
        // map entry to its follower, and a lone one takes the entry with it.
        if (ev->keyPrev_) {
            ev->keyPrev_->keyNext_ = ev->keyNext_;
        } else if (ev->keyNext_) {
            *byKey_.find(ev->keyHash_) = ev->keyNext_;
        } else {
            byKey_.erase(ev->keyHash_);
        }
        if (ev->keyNext_) ev->keyNext_->keyPrev_ = ev->keyPrev_;
    }
    // A negative index means the event is not in the heap, as while it runs, is deferred or was
    // passed over.
    if (ev->heapIndex_ >= 0) heapErase(ev);
    if (ev->log_) debugLine("[TimeEvent::clear]|" + std::to_string(id));
    // Pooled or not, the storage is handed out again: nothing of this event may carry
    // over to the next one.
    ev->clearState();
    // A running callback keeps its body until it returns.
    if (ev->running_ == 0) recycle(ev);
}

// Keeps an event alive, and out of the pool, while its body runs.
struct EventTimer::RunGuard {
    EventTimer* timer;
    TimeEvent* ev;
    // A count, not a flag: a callback can cancel its own event with callUpdate and so run its body
    // again inside itself. Only the outermost guard to end may recycle the event.
    RunGuard(EventTimer* t, TimeEvent* e) : timer(t), ev(e) { ++ev->running_; }
    ~RunGuard() {
        if (--ev->running_ == 0 && ev->ID_ == 0) timer->recycle(ev);
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// Calls the body without settling, so time and count stay as they are. The event may be cancelled
// by its own callback, so callers must look the id up again before they touch it.
void EventTimer::invokeCall(TimeEvent* ev) {
    RunGuard guard(this, ev);
    if (ev->log_) debugLine("[TimeEvent::call]|" + std::to_string(ev->ID_));
    ev->callBody(false);
}

void EventTimer::runEvent(TimeEvent* ev) {
    RunGuard guard(this, ev);
    const Id id = ev->ID_;
    // Marked before the call, so that a callback which moves its own event to a time already due
    // gets it deferred, not run again in this pass.
    if (inPass_) ev->takenPass_ = pass_;
    if (ev->log_) debugLine("[TimeEvent::call]|" + std::to_string(id));
    try {
        ev->callBody(false);
    } catch (...) {
        // A call that threw counts as made: a one-shot ends, an interval keeps its grid.
        if (ev->ID_ == id) settle(ev, false);
        throw;
    }
    // The callback may have cancelled it (and the id is then dead for good).
    if (ev->ID_ != id) return;
    settle(ev, true);
}

void EventTimer::settle(TimeEvent* ev, bool callComplete) {
    const Id id = ev->ID_;
    // With a count of 3 the calls leave 2, 1 and 0. At 0 the interval is cleared, so the event is
    // removed below once the completion has returned.
    if (ev->repeat_ > 0 && --ev->repeat_ == 0) {
        ev->interval_ = 0;
        if (callComplete) {
            try {
                ev->callBody(true);
            } catch (...) {
                if (ev->ID_ == id) removeEvent(ev);
                throw;
            }
            if (ev->ID_ != id) return;
        }
    }
    if (ev->interval_ == 0) {
        removeEvent(ev);
    } else {
        // Counted from the old due time, not from now, so lateness does not add up: due at 100
        // with interval 50 and run at 130, it is next due at 150. Run at 260, it is due at 150 as
        // well, which has passed, so later passes catch up one call at a time.
        ev->time_ = toTime(static_cast<double>(ev->time_) + ev->interval_);
        reposition(ev);
    }
}

// Decides whether an event belongs in the heap, in the deferred list or in neither. It has to run
// after each change of time or pause state, since the heap orders by its own copy of the time.
void EventTimer::reposition(TimeEvent* ev) {
    // Taken in this pass (run, or passed over while paused) and due again: it waits for
    // the next pass, so that it is taken at most once per pass without holding up the
    // events behind it.
    const bool takenAndDue = inPass_ && ev->takenPass_ == pass_ && ev->time_ <= passNow_;
    if (ev->paused_) {
        // A paused event keeps its place until a pass reaches it and passes it over;
        // then it stays out of the heap until it is resumed.
        ev->deferred_ = false;
        if (takenAndDue) {
            if (ev->heapIndex_ >= 0) heapErase(ev);
            ev->passedOver_ = true;
        } else if (ev->heapIndex_ >= 0) {
            heapFix(ev);
        } else if (!ev->passedOver_) {
            heapPush(ev);
        }
        return;
    }
    ev->passedOver_ = false;
    if (takenAndDue) {
        if (ev->heapIndex_ >= 0) heapErase(ev);
        if (!ev->deferred_) {
            ev->deferred_ = true;
            // The id is kept, not the pointer: if the event is cancelled before the pass ends, the
            // lookup in endPass finds nothing.
            deferred_.push_back(ev->ID_);
        }
        return;
    }
    ev->deferred_ = false;
    if (ev->heapIndex_ >= 0) heapFix(ev);
    else heapPush(ev);
}

void EventTimer::update() {
    // A callback that calls update returns from here at once; a nested pass would change pass_ and
    // passNow_ under the outer one.
    if (inPass_ || disposed_) return;
    if (debug_) logSchedule();
    // Fixed for the whole pass, so slow callbacks do not make more and more events due. At 99.9
    // the pass works with 99, and an event at 100 waits.
    passNow_ = toTime(std::floor(currentTime()));
    if (++pass_ == 0) ++pass_;  // 0 marks an event no pass has taken
    inPass_ = true;
    // The destructor calls endPass however the loop is left. Otherwise inPass_ could stay set and
    // block later passes.
    struct PassEnd {
        EventTimer* t;
        ~PassEnd() { t->endPass(); }
    } end{this};
    while (!heap_.empty() && heap_[0].time <= passNow_) {
        TimeEvent* ev = heap_[0].ev;
        if (ev->paused_) {
            ev->takenPass_ = pass_;
            ev->passedOver_ = true;
            heapErase(ev);
            continue;
        }
        if (ev->takenPass_ == pass_) {
            reposition(ev);  // defers it
            continue;
        }
        // Out of the heap before the call, so the callback can cancel or move the event freely;
        // settle puts a repeating one back.
        heapErase(ev);
        // A callback that throws is reported; the other due events still run this pass.
        try {
            runEvent(ev);
        } catch (...) {
            platform::Runtime::get().reportUncaughtError(std::current_exception());
        }
    }
}

void EventTimer::endPass() {
    inPass_ = false;
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        TimeEvent* ev = getEventById(deferred_[i]);
        if (ev && ev->deferred_) {
            // An event deferred, moved to a later time and moved back has its id in the list
            // twice. Clearing the flag at the first one keeps it from being pushed twice.
            ev->deferred_ = false;
            heapPush(ev);
        }
    }
    deferred_.clear();
}

void EventTimer::clearEvent(Id id, bool callUpdate) {
    TimeEvent* ev = getEventById(id);
    if (!ev) return;
    if (callUpdate) {
        invokeCall(ev);
        // The callback may have cancelled the event, so the old pointer must not be used.
        ev = getEventById(id);
        if (!ev) return;
    }
    removeEvent(ev);
}

void EventTimer::clearEventsOf(const FnKey& key, bool callUpdate) {
    if (key.empty()) return;
    TimeEvent* const* head = byKey_.find(keyHash(key));
    if (!head) return;
    TimeEvent* first = *head;
    // The usual case, one event of this callback: nothing to order, nothing to call.
    if (!callUpdate && !first->keyNext_) {
        if (sameKey(first->key_, key)) removeEvent(first);
        return;
    }
    std::size_t n = 0;
    // The chain can hold events of other keys with the same hash, so each one is compared. This
    // first walk only counts, because the list's size is fixed when it is made.
    for (TimeEvent* ev = first; ev; ev = ev->keyNext_) n += sameKey(ev->key_, key);
    ShortList<Due, 32> due(n);
    std::size_t i = 0;
    for (TimeEvent* ev = first; ev; ev = ev->keyNext_)
        if (sameKey(ev->key_, key)) due[i++] = {ev->time_, ev->ID_};
    std::sort(due.begin(), due.end());
    if (callUpdate)
        for (auto& d : due)
            if (TimeEvent* ev = getEventById(d.id)) invokeCall(ev);
    // Removal waits until every callback has run. An event that a callback adds under the same key
    // is not in the list and stays scheduled.
    for (auto& d : due)
        if (TimeEvent* ev = getEventById(d.id)) removeEvent(ev);
}

void EventTimer::clearAllEvents() {
    // Destructors of bound values may schedule again; those go too.
    while (!byId_.empty()) {
        ShortList<Id, 32> ids(byId_.size());
        std::size_t i = 0;
        // The ids are gathered first because removing events changes the index being walked.
        byId_.forEach([&](Id id, TimeEvent*) { ids[i++] = id; });
        for (Id id : ids)
            if (TimeEvent* ev = getEventById(id)) removeEvent(ev);
    }
    heap_.clear();
    byId_.clear();
    byKey_.clear();
}

void EventTimer::dispose() {
    clearAllEvents();
    disposed_ = true;
    // clear would keep the capacity; swapping with an empty vector gives the memory back.
    std::vector<HeapEntry>().swap(heap_);
    std::vector<Id>().swap(deferred_);
    byId_.release();
    byKey_.release();
}

TimeEvent* EventTimer::getEventById(Id id) const { return byId_.find(id); }

// An overdue event gives a negative value; 0 can mean an unknown id or an event due right now.
double EventTimer::getEventTimeLeft(Id id) const {
    TimeEvent* ev = getEventById(id);
    return ev ? static_cast<double>(ev->time_) - currentTime() : 0;
}

void EventTimer::moveEvent(Id id, double newTime) {
    if (TimeEvent* ev = getEventById(id)) ev->move(newTime);
}

void EventTimer::moveEventFromNow(Id id, double delay) {
    if (TimeEvent* ev = getEventById(id)) ev->move(currentTime() + delay);
}

void EventTimer::delayEvent(Id id, double timeToAdd) {
    if (TimeEvent* ev = getEventById(id)) ev->delay(timeToAdd);
}

void EventTimer::pauseEvent(Id id) {
    if (TimeEvent* ev = getEventById(id)) ev->pause();
}

void EventTimer::resumeEvent(Id id) {
    if (TimeEvent* ev = getEventById(id)) ev->resume();
}

void EventTimer::logEvent(Id id) {
    if (TimeEvent* ev = getEventById(id)) ev->startLog();
}

// Read from the id index, not the heap, so paused events that left the heap are listed too. The
// pointers are good only until their events end.
std::vector<TimeEvent*> EventTimer::events() const {
    std::vector<TimeEvent*> list;
    list.reserve(byId_.size());
    byId_.forEach([&](Id, TimeEvent* ev) { list.push_back(ev); });
    std::sort(list.begin(), list.end(), [](const TimeEvent* a, const TimeEvent* b) {
        return a->time_ < b->time_ || (a->time_ == b->time_ && a->ID_ < b->ID_);
    });
    return list;
}

// --- heap ---

void EventTimer::heapPush(TimeEvent* ev) {
    // The entry carries copies of time and id, so comparing entries does not touch the events.
    // When time_ changes, heapFix must refresh the copy.
    heap_.push_back({ev->time_, ev->ID_, ev});
    ev->heapIndex_ = static_cast<std::int32_t>(heap_.size() - 1);
    siftUp(heap_.size() - 1);
}

void EventTimer::heapErase(TimeEvent* ev) {
    auto i = static_cast<std::size_t>(ev->heapIndex_);
    ev->heapIndex_ = -1;
    HeapEntry last = heap_.back();
    heap_.pop_back();
    // The erased entry was the last one, so there is no gap to fill.
    if (i == heap_.size()) return;
    // The last entry fills the gap and, coming from another branch, may have to go either way.
    // With times 1, 10, 2, 11, 12, 3, erasing 11 puts 3 under 10, so it moves up.
    place(i, last);
    if (i > 0 && before(heap_[i], heap_[(i - 1) / 2])) siftUp(i);
    else siftDown(i);
}

void EventTimer::heapFix(TimeEvent* ev) {
    auto i = static_cast<std::size_t>(ev->heapIndex_);
    heap_[i].time = ev->time_;
    if (i > 0 && before(heap_[i], heap_[(i - 1) / 2])) siftUp(i);
    else siftDown(i);
}

void EventTimer::siftUp(std::size_t i) {
    // The entry is held aside while later parents move down, and is written once at the end. place
    // also updates each moved event's heapIndex_, which heapErase and heapFix rely on.
    HeapEntry e = heap_[i];
    while (i > 0) {
        std::size_t p = (i - 1) / 2;
        if (!before(e, heap_[p])) break;
        place(i, heap_[p]);
        i = p;
    }
    place(i, e);
}

void EventTimer::siftDown(std::size_t i) {
    const std::size_t n = heap_.size();
    HeapEntry e = heap_[i];
    for (;;) {
        std::size_t c = 2 * i + 1;
        if (c >= n) break;
        // The earlier of the two children must move up, or it would end below a later one.
        if (c + 1 < n && before(heap_[c + 1], heap_[c])) ++c;
        if (!before(heap_[c], e)) break;
        place(i, heap_[c]);
        i = c;
    }
    place(i, e);
}

// --- debug output ---

void EventTimer::debugLine(const std::string& line) {
    if (debugSink) debugSink(line);
}

std::string EventTimer::timeOfDay(double epochMs) {
    if (!std::isfinite(epochMs)) epochMs = 0;
    auto ms = static_cast<long long>(std::floor(epochMs));
    long long secs = ms / 1000, milli = ms % 1000;
    // Division cuts toward zero, so times before the epoch need a borrow: -1 ms gives second 0 and
    // -1, which becomes second -1 and 999.
    if (milli < 0) {
        milli += 1000;
        --secs;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d-%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(milli));
    return buf;
}

std::string EventTimer::describe(const TimeEvent& ev) const {
    // The timer clock is not the time of day, so the time left is added to the wall clock to show
    // when the event is due.
    const double left = static_cast<double>(ev.time_) - currentTime();
    return "[TimeEvent id=\"" + std::to_string(ev.ID_) + "\" time=\"" + timeOfDay(platform::clock().wallMs() + left) +
           "\" timeleft=\"" + ValueUtil::numberText(left) + "ms\"]";
}

void EventTimer::logSchedule() const {
    // Without a sink the list is not built or sorted at all.
    if (!debugSink) return;
    auto list = events();
    std::string s = "[EventTimer::update] " + std::to_string(list.size()) + " event(s) scheduled : \n" + DASHES + "\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) s += "\n";
        s += describe(*list[i]);
    }
    s += "\n" + DASHES;
    debugLine(s);
}

}  // namespace zolkavra
