/*
 * Checks callbacks that can be compared with each other and that turn harmless once their object
 * is gone, then the signals that hold them. Signals rely on that comparison to drop duplicates and
 * to find the listener to remove. Most signal cases change the listener list from inside a running
 * listener, where the order of effects matters.
 */
#include <gtest/gtest.h>

#include "platform/core/Fn.h"
#include "platform/core/Signal.h"

using namespace zolkavra;

namespace {
struct Counter : Alive {
    int hits = 0;
    void hit() { ++hits; }
    void other() {}
    int twice(int v) const { return v * 2; }
};
int freeCalls = 0;
void freeFunction() { ++freeCalls; }
void otherFree() {}
}  // namespace

TEST(Fn, IdentityOfMethodsFunctionsAndLambdas) {
    Counter a, b;
    // A bound method is identified by object and method together, so a change in either makes it
    // unequal.
    EXPECT_EQ(fn(&a, &Counter::hit), fn(&a, &Counter::hit));
    EXPECT_NE(fn(&a, &Counter::hit), fn(&b, &Counter::hit));
    EXPECT_NE(fn(&a, &Counter::hit), fn(&a, &Counter::other));
    EXPECT_EQ(fn(&freeFunction), fn(&freeFunction));
    EXPECT_NE(fn(&freeFunction), fn(&otherFree));

    Fn<void()> l1 = [] {};
    Fn<void()> l2 = [] {};
    Fn<void()> copy = l1;
    EXPECT_EQ(l1, copy);
    // Each lambda gets an identity of its own when wrapped, even with the same body. Only copies
    // share it.
    EXPECT_NE(l1, l2);
    EXPECT_NE(Fn<void()>(), Fn<void()>());  // empty callbacks name nothing
}

TEST(Fn, CallOnDestroyedObjectDoesNothing) {
    Fn<int(int)> f;
    {
        Counter c;
        f = fn(&c, &Counter::twice);
        EXPECT_EQ(f(4), 8);
        EXPECT_TRUE(f.alive());
    }
    EXPECT_FALSE(f.alive());
    // With the object gone the call is skipped and gives int's zero value instead of 8.
    EXPECT_EQ(f(4), 0);
}

TEST(Signal, ListenersAddedOrRemovedDuringDispatch) {
    Signal<int> s;
    std::vector<std::string> calls;
    Fn<void(int)> late = [&](int) { calls.push_back("late"); };
    Fn<void(int)> victim = [&](int) { calls.push_back("victim"); };
    Fn<void(int)> first = [&](int v) {
        calls.push_back("first" + std::to_string(v));
        s.add(late);
        s.remove(victim);
    };
    s.add(first);
    s.add(victim);
    s.dispatch(1);
    // A removal counts at once, an addition only from the next dispatch: the victim is skipped and
    // "late" waits.
    EXPECT_EQ(calls, (std::vector<std::string>{"first1"}));
    calls.clear();
    s.dispatch(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first2", "late"}));
}

TEST(Signal, DeduplicatesOnceAndRemoveAll) {
    Signal<> s;
    Counter c;
    s.add(fn(&c, &Counter::hit));
    s.add(fn(&c, &Counter::hit));
    EXPECT_EQ(s.numListeners(), 1u);
    int once = 0;
    s.addOnce([&] { ++once; });
    s.dispatch();
    s.dispatch();
    // The duplicate was dropped, so two dispatches give two hits, not four.
    EXPECT_EQ(c.hits, 2);
    EXPECT_EQ(once, 1);
    s.removeAll();
    s.dispatch();
    EXPECT_EQ(c.hits, 2);
    EXPECT_EQ(s.numListeners(), 0u);
}

TEST(Signal, RemoveAllDuringDispatchStopsTheRest) {
    Signal<> s;
    int later = 0;
    s.add([&] { s.removeAll(); });
    s.add([&] { ++later; });
    s.dispatch();
    EXPECT_EQ(later, 0);
}

TEST(Signal, ListenerMayAddManyWhileRunning) {
    // Growth of the listener list must not disturb the running callable.
    Signal<> s;
    // At 64 characters the text outgrows the usual in-place string buffers, so a callable moved or
    // freed while running would show as a changed copy.
    std::string captured(64, 'x');
    std::string seen;
    s.add([&, captured] {
        for (int i = 0; i < 100; ++i) s.add([] {});
        seen = captured;
    });
    s.dispatch();
    EXPECT_EQ(seen, captured);
}
