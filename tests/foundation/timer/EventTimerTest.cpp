/*
 * Exercises the event timer by moving a manual clock and checking which callbacks ran, in what
 * order, and what state the events were left in. `frame(ms)` moves the clock and runs a whole
 * frame; tests that need the clock to move without a pass advance it themselves and call
 * `update()` later. The clock starts at 1000, so a delay of 5 is due at 1005, and a pass runs what
 * is due at or before its time. Tests that loop over cases share one timer, so each case has to
 * leave the schedule and, where absolute times are used, the clock as it found them.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

#include "TimerFixture.h"
#include "platform/runtime/Runtime.h"
#include "platform/core/UncaughtErrorEvent.h"

using namespace zolkavra;
using namespace zolkavra::testing;
using Names = std::vector<std::string>;

namespace {
// The two plain functions below cannot capture anything, so they log through this pointer. It has
// to point to a live list before either of them runs.
Names* freeLog = nullptr;
void freeTick() { freeLog->push_back("free"); }
struct Statics {
    static void tick() { freeLog->push_back("static"); }
};
}  // namespace

using EventTimerTest = TimerFixture;

TEST_F(EventTimerTest, IdsCountFromOneAndDeadIdsStayDead) {
    auto a = timer().addEventFromNow(100, [] {});
    auto b = timer().addEventFromNow(100, [] {});
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    timer().clearEvent(a);
    EXPECT_EQ(timer().getEventById(a), nullptr);
    // The freed storage of the first event may serve again, but the id is new, so an old id can
    // never reach the newer event.
    EXPECT_EQ(timer().addEventNextFrame([] {}), 3u);
    EXPECT_EQ(timer().countID(), 3u);

    // Every operation on an id that is not scheduled does nothing.
    for (EventTimer::Id dead : {a, EventTimer::Id{0}, EventTimer::Id{99}}) {
        timer().moveEvent(dead, 0);
        timer().moveEventFromNow(dead, 0);
        timer().delayEvent(dead, 10);
        timer().pauseEvent(dead);
        timer().resumeEvent(dead);
        timer().logEvent(dead);
        timer().clearEvent(dead, true);
        EXPECT_EQ(timer().getEventTimeLeft(dead), 0);
        EXPECT_EQ(timer().getEventById(dead), nullptr);
    }
    EXPECT_EQ(timer().numEvents(), 2u);
}

// Each row schedules one event at a given clock reading and checks the whole milliseconds that are
// stored. No pass runs here, so the events of earlier rows simply stay scheduled.
TEST_F(EventTimerTest, DueTimesAreCutToWholeMilliseconds) {
    struct Case {
        const char* name;
        double now;  // the timer clock when it is scheduled
        std::function<EventTimer::Id(EventTimer&)> schedule;
        std::int64_t time;
        double interval;
        int repeat;
    };
    // The fractional rows tell the two orders of cutting apart. 1000.6 + 33.7 = 1034.3 gives 1034,
    // where a delay cut first would give 1033. 1000.6 + 250 = 1250.6 gives 1250, where an uncut
    // interval of 250.8 would give 1251. The negative delay gives 989.5, stored as 989.
    const Case cases[] = {
        {"from now", 1000, [](EventTimer& t) { return t.addEventFromNow(33.7, [] {}); }, 1033, 0, 0},
        {"next frame", 1000, [](EventTimer& t) { return t.addEventNextFrame([] {}); }, 1001, 0, 0},
        {"absolute", 1000, [](EventTimer& t) { return t.addEvent(1500.9, [] {}); }, 1500, 0, 0},
        {"general interval", 1000, [](EventTimer& t) { return t.addEvent(1200, [] {}, 50.5, 2.5); }, 1200, 50, 2},
        {"interval", 1000, [](EventTimer& t) { return t.addInterval(250.8, 2.9, [] {}, nullptr); }, 1250, 250, 2},
        {"negative delay", 1000, [](EventTimer& t) { return t.addEventFromNow(-10.5, [] {}); }, 989, 0, 0},
        // The clock between whole milliseconds: a delay is added whole, an interval is cut first.
        {"from a fractional now", 1000.6, [](EventTimer& t) { return t.addEventFromNow(33.7, [] {}); }, 1034, 0, 0},
        {"interval from a fractional now", 1000.6,
         [](EventTimer& t) { return t.addInterval(250.8, 0, [] {}, nullptr); }, 1250, 250, 0},
        {"one-shot interval from a fractional now", 1000.6,
         [](EventTimer& t) { return t.addInterval(0.9, 0, [] {}, nullptr); }, 1000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Advancing by the difference puts the clock exactly on the row's reading, whatever the
        // row before left.
        clock->advance(c.now - timer().currentTime());
        auto* ev = timer().getEventById(c.schedule(timer()));
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->time(), c.time);
        EXPECT_EQ(ev->interval(), c.interval);
        EXPECT_EQ(ev->repeat(), c.repeat);
        // The time left is measured from the uncut clock: 1034 - 1000.6 = 33.4. For an overdue
        // event it is negative, as with 989 - 1000 = -11.
        EXPECT_DOUBLE_EQ(timer().getEventTimeLeft(ev->ID()), static_cast<double>(c.time) - c.now);
    }
}

// A next-frame event is due one millisecond after the current reading, 1001 here. That keeps it
// out of the pass that schedules it, and also out of later passes until the clock moves.
TEST_F(EventTimerTest, NextFrameFromACallbackRunsInTheNextFrameOnly) {
    int runs = 0;
    timer().addEventFromNow(0, [&] { timer().addEventNextFrame([&] { ++runs; }); });
    frame(0);
    EXPECT_EQ(runs, 0);
    frame(0);  // the timer clock has not moved: still not due
    EXPECT_EQ(runs, 0);
    frame(33);
    EXPECT_EQ(runs, 1);
}

TEST_F(EventTimerTest, DueEventsRunOnceEachInTimeOrder) {
    Names seen;
    // The name is captured by value because the parameter is gone once `rec` returns; only `seen`
    // may be held by reference.
    auto rec = [&](const char* n) { return [&seen, n] { seen.push_back(n); }; };
    timer().addEventFromNow(10, rec("A"));
    timer().addEventFromNow(5, rec("B"));
    timer().addEventFromNow(5, rec("C"));  // same time: in the order they were scheduled
    timer().addEventFromNow(50, rec("D"));
    // The pass at 1020 takes B and C at 1005, then A at 1010. D is due at 1050 and has to wait for
    // the pass at 1060.
    frame(20);
    EXPECT_EQ(seen, (Names{"B", "C", "A"}));
    frame(20);
    frame(20);
    EXPECT_EQ(seen, (Names{"B", "C", "A", "D"}));
    EXPECT_EQ(timer().numEvents(), 0u);
}

// Events A, B, C are due at 1001, 1002 and 1003; the pass runs at 1010 and A's callback
// changes the schedule.
TEST_F(EventTimerTest, CallbacksChangingTheScheduleDuringAPass) {
    // `firstPass` is what the pass at 1010 runs, and `later` is what a second pass 200 ms on still
    // finds.
    struct Case {
        const char* name;
        std::function<void(EventTimer&, EventTimer::Id self, EventTimer::Id b, EventTimer::Id c)> action;
        Names firstPass;
        Names later;
    };
    // A pass looks at the schedule as it stands after each callback. Delaying C by 5 makes it due
    // at 1008, still within the pass, while moving B to 1110 puts it in the later one. Pausing B
    // leaves it -8 ms, so a resume puts it back at 1002, ahead of C. A one-shot that moves itself
    // is not called again, because its only call is already under way.
    const Case cases[] = {
        {"cancel B", [](EventTimer& t, auto, auto b, auto) { t.clearEvent(b); }, {"A", "C"}, {}},
        {"move B earlier", [](EventTimer& t, auto, auto b, auto) { t.moveEvent(b, 900); }, {"A", "B", "C"}, {}},
        {"move B past the pass", [](EventTimer& t, auto, auto b, auto) { t.moveEventFromNow(b, 100); },
         {"A", "C"}, {"B"}},
        {"pause B", [](EventTimer& t, auto, auto b, auto) { t.pauseEvent(b); }, {"A", "C"}, {}},
        {"pause and resume B", [](EventTimer& t, auto, auto b, auto) {
             t.pauseEvent(b);
             t.resumeEvent(b);
         },
         {"A", "B", "C"}, {}},
        {"delay C within the pass", [](EventTimer& t, auto, auto, auto c) { t.delayEvent(c, 5); },
         {"A", "B", "C"}, {}},
        {"move itself back", [](EventTimer& t, auto self, auto, auto) { t.moveEvent(self, 900); },
         {"A", "B", "C"}, {}},
        {"clear all", [](EventTimer& t, auto, auto, auto) { t.clearAllEvents(); }, {"A"}, {}},
        {"add one due now", [](EventTimer& t, auto, auto, auto) { t.addEventFromNow(0, [] {}); },
         {"A", "B", "C"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Names seen;
        // The ids are declared first and captured by reference, because A's callback is built
        // before B and C have been scheduled.
        EventTimer::Id a = 0, b = 0, cc = 0;
        a = timer().addEvent(1001, [&] {
            seen.push_back("A");
            c.action(timer(), a, b, cc);
        });
        b = timer().addEvent(1002, [&] { seen.push_back("B"); });
        cc = timer().addEvent(1003, [&] { seen.push_back("C"); });
        clock->advance(10);
        timer().update();
        EXPECT_EQ(seen, c.firstPass);
        seen.clear();
        clock->advance(200);
        timer().update();
        EXPECT_EQ(seen, c.later);
        timer().clearAllEvents();
        // Back to 1000 (10 + 200 were added), so that the absolute times 1001 to 1003 lie ahead
        // again for the next case.
        clock->advance(-210);
    }
}

// A delay given inside a callback counts from the clock, 1010, not from the due time of the
// running event, 1005. So "now" is due at 1010 and comes after "second" at 1008, "past" at 0 comes
// before it, and "later" at 1011 misses the pass.
TEST_F(EventTimerTest, EventsAddedDuringAPassAtOrBeforeThePassTimeRunInIt) {
    Names seen;
    timer().addEventFromNow(5, [&] {
        seen.push_back("first");
        timer().addEventFromNow(0, [&] { seen.push_back("now"); });
        timer().addEvent(0, [&] { seen.push_back("past"); });
        timer().addEventFromNow(1, [&] { seen.push_back("later"); });
    });
    timer().addEventFromNow(8, [&] { seen.push_back("second"); });
    frame(10);
    EXPECT_EQ(seen, (Names{"first", "past", "second", "now"}));
    frame(10);
    EXPECT_EQ(seen.back(), "later");
}

TEST_F(EventTimerTest, ACallbackCancellingAnotherDueEventKeepsTheRest) {
    Names seen;
    EventTimer::Id b = 0;
    timer().addEventFromNow(5, [&] {
        seen.push_back("A");
        timer().clearEvent(b);
    });
    b = timer().addEventFromNow(10, [&] { seen.push_back("B"); });
    timer().addEventFromNow(15, [&] { seen.push_back("C"); });
    frame(20);
    // A long further frame shows that B does not come back and that C is not called a second time.
    frame(1000);
    EXPECT_EQ(seen, (Names{"A", "C"}));
}

// The count goes down after the callback has returned, so the first of three calls still reads 3
// and the last reads 1. Completion follows the last call in the same pass and receives the same
// bound value.
TEST_F(EventTimerTest, CountedIntervalSeesItsCountThenCompletes) {
    struct Counter : Alive {
        EventTimer* timer = nullptr;
        EventTimer::Id id = 0;
        Names seen;
        // The lookup by id must succeed here without a null check: the event stays scheduled
        // during its own callback, even during the last one.
        void tick(int v) { seen.push_back("tick" + std::to_string(v) + " repeat=" + std::to_string(timer->getEventById(id)->repeat())); }
        void done(int v) { seen.push_back("done" + std::to_string(v)); }
    } c;
    c.timer = &timer();
    c.id = timer().addInterval(1000, 3, fn(&c, &Counter::tick), fn(&c, &Counter::done), 7);
    frame(999);
    EXPECT_TRUE(c.seen.empty());
    frame(1);
    frame(1000);
    EXPECT_EQ(c.seen.size(), 2u);
    frame(1000);
    EXPECT_EQ(c.seen, (Names{"tick7 repeat=3", "tick7 repeat=2", "tick7 repeat=1", "done7"}));
    EXPECT_EQ(timer().getEventById(c.id), nullptr);
    frame(5000);
    EXPECT_EQ(c.seen.size(), 4u);
}

// Missed runs are made up one per pass, and each run moves the due time by exactly 1000. The
// passes at 6510 to 6550 take it from 2000 to 7000, so the sixth pass, at 6560, finds nothing due.
// The frame of 450 ms then reaches 7010 and gives the sixth run.
TEST_F(EventTimerTest, IntervalThatFellBehindRunsOncePerFrameOnItsGrid) {
    std::vector<double> runs;
    auto id = timer().addInterval(1000, 0, [&] { runs.push_back(timer().currentTime()); }, nullptr);  // due 2000
    clock->advance(5500);  // in the background: the timer clock ran on without frames
    for (int i = 0; i < 6; ++i) frame(10);
    EXPECT_EQ(runs, (std::vector<double>{6510, 6520, 6530, 6540, 6550}));
    EXPECT_EQ(timer().getEventById(id)->time(), 7000);
    frame(450);
    EXPECT_EQ(runs.size(), 6u);
}

TEST_F(EventTimerTest, IntervalMovedByALaterCallbackOfThePassRunsOncePerPass) {
    // The interval (due 1100, every 100) has fallen behind when the pass at 1200 runs it;
    // a later callback of the same pass moves it.
    struct Case {
        const char* name;
        double moveTo;
        std::vector<int> runsPerFrame;  // this pass, then frames at +0, +0, +4000
    };
    // Moved to 900, the interval is overdue again but has already had its run in this pass. The
    // following passes then run it at 900, 1000 and 1100, one run each. Moved to 5000, it waits
    // for the last pass, at 5200.
    const Case cases[] = {
        {"back into the past", 900, {1, 1, 1, 1}},
        {"into the future", 5000, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        EventTimer::Id iv = timer().addInterval(100, 0, [&] { ++runs; }, nullptr);
        timer().addEventFromNow(150, [&] { timer().moveEvent(iv, c.moveTo); });
        clock->advance(200);
        std::vector<int> perFrame;
        // The first step of 0 is the pass at 1200 itself, since the clock was moved just above.
        for (double step : {0.0, 0.0, 0.0, 4000.0}) {
            clock->advance(step);
            runs = 0;
            timer().update();
            perFrame.push_back(runs);
        }
        EXPECT_EQ(perFrame, c.runsPerFrame);
        timer().clearAllEvents();
        // Takes back the 200 and the 4000, so the due times worked out for 1000 hold for the next
        // case too.
        clock->advance(-4200);
    }
}

// The running event is cancelled from inside its own call, and a new one with the same callback
// takes its place. Ending the old call must not remove the new event, which is due at 1600.
TEST_F(EventTimerTest, CancellingItsOwnEventAndReschedulingKeepsTheNewOne) {
    struct Job : Alive {
        EventTimer* timer = nullptr;
        int runs = 0;
        EventTimer::Id next = 0;
        void run() {
            ++runs;
            // Clearing has to come before scheduling: both events carry the same callback, so the
            // other order would cancel the new one as well.
            timer->clearEvents(fn(this, &Job::run));
            if (runs == 1) next = timer->addEventFromNow(500, fn(this, &Job::run));
        }
    } job;
    job.timer = &timer();
    timer().addEventFromNow(100, fn(&job, &Job::run));
    frame(100);
    EXPECT_EQ(job.runs, 1);
    ASSERT_NE(timer().getEventById(job.next), nullptr);
    frame(499);
    EXPECT_EQ(job.runs, 1);
    frame(1);
    EXPECT_EQ(job.runs, 2);
    EXPECT_EQ(timer().numEvents(), 0u);
}

// Clearing with the flag set calls each matching event at once, although none is due yet, and then
// drops it. The other recorder has a different target, so its event stays and runs in its normal
// pass.
TEST_F(EventTimerTest, ClearEventsWithCallUpdateCallsEachOnceInTimeOrder) {
    Names seen;
    Recorder r(seen, "r"), other(seen, "other");
    timer().addEventFromNow(50, fn(&r, &Recorder::hitWith), 2);
    auto countdown = timer().addInterval(100, 2, fn(&r, &Recorder::hitWith), fn(&r, &Recorder::hitWith), 1);
    timer().addEventFromNow(60, fn(&other, &Recorder::hit));
    timer().clearEvents(fn(&r, &Recorder::hitWith), true);
    EXPECT_EQ(seen, (Names{"r:2", "r:1"}));  // no count taken, no completion
    EXPECT_EQ(timer().getEventById(countdown), nullptr);
    frame(1000);
    EXPECT_EQ(seen, (Names{"r:2", "r:1", "other"}));
}

// Two callbacks count as the same when they name the same function, the same method on the same
// object, or copies of one Fn. Each case schedules the same eight events, clears some, and lists
// those left in order of time.
TEST_F(EventTimerTest, ClearEventsComparesCallbacksByIdentity) {
    Names seen;
    freeLog = &seen;
    Recorder a(seen, "a"), b(seen, "b");
    // Kept in a named Fn so that a copy of it can be passed to the clearing call. The bare lambda
    // further down has no such handle, so it is left over in every case.
    Fn<void()> lambda = [&] { seen.push_back("lambda"); };
    struct Case {
        const char* name;
        std::function<void(EventTimer&)> clear;
        Names left;
    };
    const Case cases[] = {
        {"method of one object", [&](EventTimer& t) { t.clearEvents(fn(&a, &Recorder::hit)); },
         {"a.other", "b", "free", "free", "static", "lambda", "bare"}},
        {"free function, however scheduled", [&](EventTimer& t) { t.clearEvents(&freeTick); },
         {"a", "a.other", "b", "static", "lambda", "bare"}},
        {"static member function", [&](EventTimer& t) { t.clearEvents(fn(&Statics::tick)); },
         {"a", "a.other", "b", "free", "free", "lambda", "bare"}},
        {"a copy of a lambda's Fn", [&](EventTimer& t) { t.clearEvents(Fn<void()>(lambda)); },
         {"a", "a.other", "b", "free", "free", "static", "bare"}},
        {"an empty Fn names nothing", [&](EventTimer& t) { t.clearEvents(Fn<void()>()); },
         {"a", "a.other", "b", "free", "free", "static", "lambda", "bare"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        timer().addEventFromNow(1, fn(&a, &Recorder::hit));
        timer().addEventFromNow(2, fn(&a, &Recorder::other));
        timer().addEventFromNow(3, fn(&b, &Recorder::hit));
        // The same function is scheduled wrapped and unwrapped; clearing it must take both, which
        // is why "free" is listed twice or not at all.
        timer().addEventFromNow(4, fn(&freeTick));
        timer().addEventFromNow(5, &freeTick);
        timer().addEventFromNow(6, &Statics::tick);
        timer().addEventFromNow(7, lambda);
        timer().addEventFromNow(8, [&] { seen.push_back("bare"); });
        c.clear(timer());
        // All eight are due within 8 ms, so this frame also empties the schedule for the next
        // case. The delays are relative, so the clock need not go back.
        frame(10);
        EXPECT_EQ(seen, c.left);
    }
}

// The paused event, due at 4000, comes first in time, yet it must not hold up the one due at 5000.
// By the end the clock stands at 11000, and 4000 - 11000 gives the -7000 below.
TEST_F(EventTimerTest, PausedEventIsPassedOverUntilResumed) {
    Names seen;
    auto id = timer().addEventFromNow(3000, [&] { seen.push_back("paused one"); });
    timer().addEventFromNow(4000, [&] { seen.push_back("behind it"); });
    timer().pauseEvent(id);
    EXPECT_TRUE(timer().getEventById(id)->paused());
    EXPECT_EQ(timer().getEventById(id)->pauseTimeLeft(), 3000);
    for (int i = 0; i < 10; ++i) frame(1000);
    EXPECT_EQ(seen, (Names{"behind it"}));
    // Pausing again measures from the unchanged due time.
    timer().pauseEvent(id);
    EXPECT_EQ(timer().getEventById(id)->pauseTimeLeft(), -7000);
    // Resuming with -7000 left sets the due time to 11000 - 7000 = 4000 again, so the next pause
    // measures the same value.
    timer().getEventById(id)->pause();
    timer().getEventById(id)->resume();
    timer().pauseEvent(id);
    EXPECT_EQ(timer().getEventById(id)->pauseTimeLeft(), -7000);
}

TEST_F(EventTimerTest, PausedEventResumedInThePassThatPassedItOverWaitsForTheNext) {
    // P is due at 1005; the pass runs at 1010. Its pause and resume come from callbacks
    // of that pass (or before it), so the pass reaches P either while it is paused (it
    // is passed over, and a later resume waits a pass) or after the resume (it runs).
    struct Case {
        const char* name;
        double pauseAt;   // 0: paused before the pass
        double resumeAt;  // due time of the callback that resumes it
        std::vector<int> runsPerPass;
    };
    // In the first and third rows the resume comes before the pass reaches 1005, so P runs at its
    // place. In the other two the pass has already gone by it. Unlike a newly added overdue event,
    // P then waits for the next pass.
    const Case cases[] = {
        {"paused before, resumed by an earlier event", 0, 1003, {1, 0}},
        {"paused before, resumed by a later event", 0, 1008, {0, 1}},
        {"paused and resumed before it is reached", 1002, 1004, {1, 0}},
        {"paused in the pass, resumed after it was passed over", 1002, 1008, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is not put back between cases. The times in the table are written for a start
        // at 1000, so the offsets below are taken from the actual start.
        const double start = timer().currentTime();
        int runs = 0;
        EventTimer::Id p = timer().addEvent(start + 5, [&] { ++runs; });
        if (c.pauseAt == 0) {
            // The clock moves before the pause, which leaves P with 1005 - 1010 = -5 ms; a resume
            // at 1010 puts it back at 1005.
            clock->advance(10);
            timer().pauseEvent(p);  // 5 ms overdue: a resume makes it due at once
        } else {
            timer().addEvent(start + c.pauseAt - 1000, [&] { timer().pauseEvent(p); });
            clock->advance(10);
        }
        timer().addEvent(start + c.resumeAt - 1000, [&] { timer().resumeEvent(p); });
        std::vector<int> perPass;
        for (int pass = 0; pass < 2; ++pass) {
            runs = 0;
            timer().update();
            perPass.push_back(runs);
        }
        EXPECT_EQ(perPass, c.runsPerPass);
        timer().clearAllEvents();
    }
}

// Thirty long events fill the pool, so every event below lives in storage beyond it. An
// event there that is cancelled hands its storage to the next one, which must start as
// new whatever state the cancelled one was in.
TEST_F(EventTimerTest, StorageBeyondThePoolIsHandedOutClean) {
    // Remembers where the first event was stored and checks that the second one lands there
    // without traces of its pause or log state. `make` looks at that state right after scheduling,
    // before any pass can change it.
    struct Scene {
        EventTimer& t;
        int* runs;
        TimeEvent* old = nullptr;
        bool reused = false, clean = false;
        EventTimer::Id keep(EventTimer::Id id) {
            old = t.getEventById(id);
            return id;
        }
        EventTimer::Id make(double delay) {
            auto id = t.addEventFromNow(delay, [r = runs] { ++*r; });
            TimeEvent* ev = t.getEventById(id);
            // Only the address of the old event is compared. The event itself has been cancelled
            // by now, so it must not be read through `old`.
            reused = ev == old;
            clean = !ev->paused() && ev->pauseTimeLeft() == 0 && !ev->logging();
            return id;
        }
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> set;  // cancels an event and, in its storage, makes the new one
        int ranInFrame;                   // frames at +15, +10 and +10 ms; -1: never
    };
    // An event due in 5 s is put in a state by `op`, then cancelled; `make` schedules anew.
    using Op = void (EventTimer::*)(EventTimer::Id);
    const auto cancelledAfter = [](Op op, std::function<void(Scene&)> make) {
        // Both values are captured by copy, because the returned function runs long after the
        // parameters have gone.
        return [op, make](Scene& s) {
            auto old = s.keep(s.t.addEventFromNow(5000, [] {}));
            (s.t.*op)(old);
            s.t.clearEvent(old);
            make(s);
        };
    };
    const auto dueAt15 = [](Scene& s) { s.make(15); };
    // In the second row the cancelled event had 5000 ms left. If the new one inherited that, its
    // resume would make it due 5 s ahead and none of the three frames would run it; with 0 left it
    // is due at once.
    const Case cases[] = {
        {"paused, then cancelled", cancelledAfter(&EventTimer::pauseEvent, dueAt15), 0},
        {"paused with time left, then cancelled; the new one resumed",
         cancelledAfter(&EventTimer::pauseEvent,
                        [](Scene& s) { s.t.resumeEvent(s.make(60000)); }),  // never paused: due at the next pass
         0},
        {"logged, then cancelled", cancelledAfter(&EventTimer::logEvent, dueAt15), 0},
        // In the pass at +15 an interval runs at +10 and a callback at +14 cancels it
        // and makes the new event due at once: that same pass runs it.
        {"run in the pass, then cancelled by a later callback",
         [](Scene& s) {
             auto old = s.keep(s.t.addInterval(10, 0, [] {}, nullptr));  // next due +20
             s.t.addEventFromNow(14, [&s, old] {
                 s.t.clearEvent(old);
                 s.make(0);
             });
         },
         0},
        // Back from the background: the interval fell behind, runs once and waits for the
        // next pass; a later callback of the pass cancels it and schedules anew.
        {"fell behind, then cancelled by a later callback",
         [](Scene& s) {
             // With the clock 4500 ms on plus the 15 of the first frame, the interval runs once
             // for +1000 and moves to +2000, which is already overdue. It is in that waiting state
             // when the callback at +4000 cancels it.
             auto old = s.keep(s.t.addInterval(1000, 0, [] {}, nullptr));
             s.t.addEventFromNow(4000, [&s, old] {
                 s.t.clearEvent(old);
                 s.make(0);
             });
             s.t.addEventFromNow(4000, [] {});
             // Moves the clock without running a frame. The cast throws if the clock in use is not
             // the manual one, so the case cannot go on with a clock that never jumped.
             dynamic_cast<platform::ManualClock&>(platform::clock()).advance(4500);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fillers are due 1000 s ahead, so none of them runs and frees a place in the pool
        // while a case is in progress.
        for (int i = 0; i < 30; ++i) timer().addEventFromNow(1e6, [] {});
        ASSERT_EQ(timer().pool().numFree(), 0u);
        int runs = 0;
        Scene scene{timer(), &runs};
        c.set(scene);
        int ranIn = -1;
        int f = 0;
        for (double ms : {15.0, 10.0, 10.0}) {
            frame(ms);
            // Keeps the index of the first frame with a run. The count goes on, so a second run of
            // the one-shot would show up in `runs` below.
            if (runs > 0 && ranIn < 0) ranIn = f;
            ++f;
        }
        EXPECT_TRUE(scene.reused) << "the new event should take the cancelled one's storage";
        EXPECT_TRUE(scene.clean);
        EXPECT_EQ(ranIn, c.ranInFrame);
        EXPECT_EQ(runs, 1);
        timer().clearAllEvents();
    }
}

// Paused at 3000 with 3000 ms left and resumed at 13000, the event is due at 16000. The time spent
// paused does not count, and the frame ending at 15999 must not run it.
TEST_F(EventTimerTest, ResumeSetsTheTimeLeftFromNow) {
    int runs = 0;
    auto id = timer().addEventFromNow(5000, [&] { ++runs; });
    frame(2000);
    timer().pauseEvent(id);
    frame(10000);
    timer().resumeEvent(id);
    EXPECT_EQ(timer().getEventTimeLeft(id), 3000);
    frame(2999);
    EXPECT_EQ(runs, 0);
    frame(1);
    EXPECT_EQ(runs, 1);

    // Never paused: due at the next pass.
    auto later = timer().addEventFromNow(60000, [&] { ++runs; });
    timer().resumeEvent(later);
    EXPECT_EQ(timer().getEventTimeLeft(later), 0);
    frame(0);
    EXPECT_EQ(runs, 2);
}

TEST_F(EventTimerTest, MoveAndDelayReorderTheSchedule) {
    Names seen;
    auto a = timer().addEventFromNow(100, [&] { seen.push_back("A"); });
    auto b = timer().addEventFromNow(200, [&] { seen.push_back("B"); });
    timer().delayEvent(a, 150.9);  // 1250
    // B goes from 1200 to 1050 while A goes from 1100 to 1250, so the two change places in the
    // schedule.
    timer().moveEventFromNow(b, 50);
    EXPECT_EQ(timer().getEventById(a)->time(), 1250);
    frame(100);
    EXPECT_EQ(seen, (Names{"B"}));
    // Moving through the event itself has to reorder the schedule just as a call on the timer
    // does. The next frame ends exactly at 1110, which is enough to be due.
    timer().getEventById(a)->move(1110);
    frame(10);
    EXPECT_EQ(seen, (Names{"B", "A"}));
}

TEST_F(EventTimerTest, CallbackOfAGoneObjectIsNotCalled) {
    Names seen;
    auto gone = std::make_unique<Recorder>(seen, "gone");
    Recorder kept(seen, "kept");
    auto id = timer().addEventFromNow(10, fn(gone.get(), &Recorder::hit));
    timer().addEventFromNow(20, fn(&kept, &Recorder::hit));
    // The scheduled callback does not own its object, so this destroys it while the event is still
    // waiting. When its time comes, the event is dropped without a call.
    gone.reset();
    frame(30);
    EXPECT_EQ(seen, (Names{"kept"}));
    EXPECT_EQ(timer().getEventById(id), nullptr);
}

TEST_F(EventTimerTest, AThrowingCallbackReachesTheErrorHandlingAndTheLoopGoesOn) {
    // Both lists fill up over the three frames, so each check repeats the earlier entries before
    // the new ones.
    Names errors, seen;
    platform::Runtime::get().addEventListener(platform::UncaughtErrorEvent::UNCAUGHT_ERROR, [&](platform::Event& e) {
        errors.push_back(e.as<platform::UncaughtErrorEvent>()->message);
    });
    int frames = 0, ticks = 0;
    Updater::addListener([] { throw std::runtime_error("listener"); });
    Updater::addListener([&] { ++frames; });
    Updater::onTick().add([&] { ++ticks; });
    auto once = timer().addEventFromNow(10, [] { throw std::runtime_error("once"); });
    auto every = timer().addInterval(100, 0, [&] {
        seen.push_back("every");
        throw std::runtime_error("every");
    }, nullptr);
    timer().addEventFromNow(20, [&] { seen.push_back("after"); });

    // Due events run before the frame listeners, so "once" is reported ahead of "listener". A
    // one-shot that throws is used up all the same.
    frame(30);
    // The others of the frame still ran: the later due event and the second listener.
    EXPECT_EQ(errors, (Names{"once", "listener"}));
    EXPECT_EQ(seen, (Names{"after"}));
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(timer().getEventById(once), nullptr);

    frame(70);
    EXPECT_EQ(seen, (Names{"after", "every"}));
    EXPECT_EQ(errors, (Names{"once", "listener", "every", "listener"}));
    ASSERT_NE(timer().getEventById(every), nullptr);
    EXPECT_EQ(timer().getEventById(every)->time(), 1200);  // the throwing call counted

    frame(1000);  // a whole second went by: the tick comes despite the throwing listener
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(ticks, 1);
}

// The first 30 events come from the pool and the other two from storage beyond it. Clearing one of
// those two does not raise the number free in the pool, so three clears leave only 2.
TEST_F(EventTimerTest, PoolHandsOutTheFirstFreeEventAndDropsExtras) {
    std::vector<EventTimer::Id> ids;
    for (int i = 0; i < 32; ++i) ids.push_back(timer().addEventFromNow(100 + i, [] {}));
    const auto& pool = timer().pool();
    EXPECT_EQ(pool.size(), 30u);
    EXPECT_EQ(pool.numFree(), 0u);
    EXPECT_TRUE(pool.contains(timer().getEventById(ids[29])));
    EXPECT_FALSE(pool.contains(timer().getEventById(ids[30])));

    TimeEvent* third = timer().getEventById(ids[2]);
    TimeEvent* seventh = timer().getEventById(ids[6]);
    // The seventh is freed before the third, yet the third is handed out first: the place in the
    // pool decides, not the order of freeing.
    timer().clearEvent(ids[6]);
    timer().clearEvent(ids[2]);
    timer().clearEvent(ids[31]);
    EXPECT_EQ(pool.numFree(), 2u);
    EXPECT_EQ(timer().getEventById(timer().addEventFromNow(1, [] {})), third);
    EXPECT_EQ(timer().getEventById(timer().addEventFromNow(1, [] {})), seventh);
    frame(1000);
    EXPECT_EQ(pool.numFree(), 30u);
}

// The first 30 events fill the pool and stay alive until the last frame, so what is cleared and
// added in between uses only the slabs.
TEST_F(EventTimerTest, StorageBeyondThePoolGoesBackOnceItsEventsEnd) {
    const auto& pool = timer().pool();
    std::vector<EventTimer::Id> ids;
    for (int i = 0; i < 30 + 100; ++i) ids.push_back(timer().addEventFromNow(100, [] {}));
    EXPECT_EQ(pool.numSlabs(), 4u);  // 100 events beyond the pool, 32 to a slab
    // Clearing every second event leaves live ones in each slab, and a slab can be given back only
    // when it is empty.
    for (std::size_t i = 30; i < ids.size(); i += 2) timer().clearEvent(ids[i]);
    EXPECT_EQ(pool.numSlabs(), 4u);  // every slab still holds live events
    for (std::size_t i = 31; i < ids.size(); i += 2) timer().clearEvent(ids[i]);
    EXPECT_EQ(pool.numSlabs(), 1u);  // one kept in reserve
    // The pool is still full, so all 40 go to slabs: 32 fill the one in reserve and the other 8
    // need a second.
    for (int i = 0; i < 40; ++i) timer().addEventFromNow(100, [] {});
    EXPECT_EQ(pool.numSlabs(), 2u);
    frame(100);
    EXPECT_EQ(pool.numSlabs(), 1u);
    EXPECT_EQ(timer().numEvents(), 0u);
}

TEST_F(EventTimerTest, ClearAllAndDispose) {
    int runs = 0;
    for (int i = 0; i < 40; ++i) timer().addEventFromNow(i, [&] { ++runs; });
    auto paused = timer().addEventFromNow(5, [&] { ++runs; });
    timer().pauseEvent(paused);
    // A reset drops paused events too, but the numbering goes on: 40 + 1 events were scheduled, so
    // the next id is 42.
    timer().reset();
    EXPECT_EQ(timer().numEvents(), 0u);
    frame(100);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(timer().addEventFromNow(1, [&] { ++runs; }), 42u);
    frame(1);
    EXPECT_EQ(runs, 1);

    // A separate timer, because disposal is final: it drops what is scheduled, and later attempts
    // to schedule return id 0 and add nothing.
    EventTimer own;
    own.addEventFromNow(0, [&] { ++runs; });
    own.dispose();
    EXPECT_EQ(own.addEventFromNow(0, [&] { ++runs; }), 0u);
    own.update();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(own.numEvents(), 0u);
}

// All three events are due at 1001, so they run in the order they were scheduled.
TEST_F(EventTimerTest, BoundValuesAreKeptAndPassed) {
    Names seen;
    // Forty characters do not fit the short-string buffer of the common standard libraries, so the
    // bound string owns heap memory that must last until the call.
    timer().addEventFromNow(
        1, [&](const std::string& s, int n) { seen.push_back(s + "/" + std::to_string(n)); }, std::string(40, 'x'), 3);
    timer().addEventNextFrame(Fn<void(std::string)>([&](std::string s) { seen.push_back(s); }), std::string("text"));
    std::array<char, 400> blob{};  // too big to stay inline: kept on the heap instead
    // Marking the last byte shows that the whole capture was carried over, not just its beginning.
    blob[399] = 'q';
    timer().addEventNextFrame([&seen, blob] { seen.push_back(std::string(1, blob[399])); });
    frame(10);
    EXPECT_EQ(seen, (Names{std::string(40, 'x') + "/3", "text", "q"}));
}

TEST_F(EventTimerTest, DebugLinesGoToTheSink) {
    Names lines;
    // The sink is shared by all timers and this one writes to a local list, so the test has to
    // take it out again at the end.
    EventTimer::debugSink = [&](const std::string& l) { lines.push_back(l); };
    auto id = timer().addEventFromNow(283, [] {});
    timer().setDebug(true);
    // The frame ends at 1033, which leaves 1283 - 1033 = 250 ms. With debugging on, the pass
    // writes its whole listing as a single line entry.
    frame(33);
    const std::string dashes(48, '-');
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[EventTimer::update] 1 event(s) scheduled : \n" + dashes +
                            "\n[TimeEvent id=\"1\" time=\"22:13:20-283\" timeleft=\"250ms\"]\n" + dashes);
    timer().setDebug(false);
    lines.clear();

    // From here the event writes a line for each operation, even with the timer's own listing off.
    // The move to 1300 and the delay of 10 make it due at 1310, so the pause at 1033 reports 277
    // ms left, and so does the resume.
    timer().logEvent(id);
    timer().moveEvent(id, 1300);
    timer().delayEvent(id, 10);
    timer().pauseEvent(id);
    timer().resumeEvent(id);
    frame(300);
    EXPECT_EQ(lines, (Names{"[TimeEvent::startLog] start logging event|1",
                            "[TimeEvent::startLog] event will be called in 250ms|1",
                            "[TimeEvent::move]|1|1283 -> 1300",
                            "[TimeEvent::delay]|1|10",
                            "[TimeEvent::pause]|1|277",
                            "[TimeEvent::resume]|1|277",
                            "[TimeEvent::call]|1",
                            "[TimeEvent::clear]|1"}));
    EventTimer::debugSink = nullptr;
}

// 32'703'007 ms is 9 h (32'400'000), 5 min (300'000), 3 s and 7 ms. A negative time counts back
// from midnight, so -1 is the last millisecond of the day before.
TEST(TimeOfDay, LocalTimeWithMilliseconds) {
    EXPECT_EQ(EventTimer::timeOfDay(WALL_START + 7), "22:13:20-007");
    EXPECT_EQ(EventTimer::timeOfDay(32'703'007), "09:05:03-007");
    EXPECT_EQ(EventTimer::timeOfDay(-1), "23:59:59-999");
}
