// Scheduling with no more events live than the pool holds must not touch the heap.
#include <gtest/gtest.h>

#include "support/CountingAllocator.h"
#include "TimerFixture.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {
struct Job : Alive {
    int calls = 0;
    void tick() { ++calls; }
    void withValues(int a, double b) { calls += a + static_cast<int>(b); }
    static void staticTick() {}
};
void freeTick() {}
}  // namespace

using TimerAllocationTest = TimerFixture;

TEST_F(TimerAllocationTest, ThirtyLiveEventsNeverAllocate) {
    std::vector<Job> jobs(10);
    std::vector<EventTimer::Id> ids;
    ids.reserve(64);
    auto& t = timer();
    int lambdaCalls = 0;
    // A round adds 30 events: two for each of ten jobs, three single ones and seven lambdas. The
    // order matters below: ids[0] and ids[1] belong to jobs[0], ids[2] and ids[3] to jobs[1].
    auto schedule = [&](int round) {
        for (int i = 0; i < 10; ++i) {
            Job& j = jobs[static_cast<std::size_t>(i)];
            ids.push_back(t.addEventFromNow(i + round, fn(&j, &Job::tick)));
            ids.push_back(t.addInterval(5, 3, fn(&j, &Job::withValues), fn(&j, &Job::withValues), i, 0.5));
        }
        ids.push_back(t.addEventNextFrame([&lambdaCalls] { ++lambdaCalls; }));
        ids.push_back(t.addEventFromNow(3, &freeTick));
        ids.push_back(t.addEventFromNow(4, &Job::staticTick));
        for (int i = 0; i < 7; ++i) ids.push_back(t.addEvent(t.currentTime() + 50, [&lambdaCalls, i] { lambdaCalls += i; }, 10, 0));
    };

    // Counting starts once jobs and ids have their storage. ids holds 30 entries a round and
    // clear() keeps its capacity of 64, so it does not grow inside the loop.
    Counting on;
    for (int round = 0; round < 20; ++round) {
        schedule(round);
        ASSERT_EQ(t.numEvents(), 30u);
        t.pauseEvent(ids[1]);
        t.resumeEvent(ids[1]);
        t.moveEventFromNow(ids[2], 1);
        t.delayEvent(ids[3], 2);
        (void)t.getEventTimeLeft(ids[4]);
        // Three steps of 4 ms make 12 ms, too short for the seven lambdas set 50 ms ahead.
        for (int f = 0; f < 3; ++f) {
            clock->advance(4);
            t.update();
        }
        t.clearEvent(ids.back(), true);
        t.clearEvents(fn(&jobs[3], &Job::withValues), true);
        t.clearEvents(fn(&jobs[4], &Job::tick));
        t.clearEvents(&freeTick);
        // ids still lists events that have fired or were cleared above, so clearEvent also gets
        // ids that are no longer live.
        for (auto id : ids) t.clearEvent(id);
        ids.clear();
        ASSERT_EQ(t.numEvents(), 0u);
    }
    const long made = allocations;
    counting = false;
    EXPECT_EQ(made, 0);
    // withValues adds 0 for jobs[0] (0 plus 0.5 cut to 0), so only tick() can raise this count.
    EXPECT_GT(jobs[0].calls, 0);
    EXPECT_GT(lambdaCalls, 0);
}

TEST_F(TimerAllocationTest, TheCountSeesAnAllocationBeyondThePool) {
    auto& t = timer();
    for (int i = 0; i < 30; ++i) t.addEventFromNow(100, [] {});
    long made;
    {
        Counting on;
        // With 30 events live, the 31st must show up in the count; otherwise the zero expected
        // above would prove nothing.
        t.addEventFromNow(100, [] {});
        made = allocations;
    }
    EXPECT_GE(made, 1);
}
