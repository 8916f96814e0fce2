// Scheduling with no more events live than the pool holds must not touch the heap.
// The global operator new below counts only while `counting` is set, so the other
// tests linked into this binary see the usual allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "TimerFixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t n, std::size_t align = 0) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    void* p = align ? std::aligned_alloc(align, (n + align - 1) / align * align) : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}

struct Counting {
    Counting() {
        allocations = 0;
        counting = true;
    }
    ~Counting() { counting = false; }
};
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// The nothrow forms must come from the same allocator, or the sanitizer sees a mismatch.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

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

    Counting on;
    for (int round = 0; round < 20; ++round) {
        schedule(round);
        ASSERT_EQ(t.numEvents(), 30u);
        t.pauseEvent(ids[1]);
        t.resumeEvent(ids[1]);
        t.moveEventFromNow(ids[2], 1);
        t.delayEvent(ids[3], 2);
        (void)t.getEventTimeLeft(ids[4]);
        for (int f = 0; f < 3; ++f) {
            clock->advance(4);
            t.update();
        }
        t.clearEvent(ids.back(), true);
        t.clearEvents(fn(&jobs[3], &Job::withValues), true);
        t.clearEvents(fn(&jobs[4], &Job::tick));
        t.clearEvents(&freeTick);
        for (auto id : ids) t.clearEvent(id);
        ids.clear();
        ASSERT_EQ(t.numEvents(), 0u);
    }
    const long made = allocations;
    counting = false;
    EXPECT_EQ(made, 0);
    EXPECT_GT(jobs[0].calls, 0);
    EXPECT_GT(lambdaCalls, 0);
}

TEST_F(TimerAllocationTest, TheCountSeesAnAllocationBeyondThePool) {
    auto& t = timer();
    for (int i = 0; i < 30; ++i) t.addEventFromNow(100, [] {});
    long made;
    {
        Counting on;
        t.addEventFromNow(100, [] {});
        made = allocations;
    }
    EXPECT_GE(made, 1);
}
