/*
 * Checks WallTimer against a clock moved by hand, so due times are tested without sleeping. SetUp
 * installs a fresh ManualClock, note() starts timers that append their name to fired, and at()
 * moves the clock and polls; the last test polls through Stage::advance instead. The order of
 * names in fired is the main evidence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/net/WallTimer.h"
#include "platform/net/UncaughtErrors.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class WallTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = std::make_shared<ManualClock>(1000);
        // Non-owning: c ends with SetUp, so this pointer relies on the clock handed to setClock
        // staying alive.
        clock_ = c.get();
        setClock(c);
    }
    // Moves the clock to `ms` after the start and polls.
    void at(double ms) {
        // advance() takes a step, so the absolute target becomes a difference: at(250) after
        // at(99) steps 1250 - 1099 = 151. The 1000 must match the start value in SetUp.
        clock_->advance(1000 + ms - clock_->runtimeMs());
        WallTimer::poll();
    }
    std::uint64_t note(double delay, std::string name) {
        return WallTimer::start(delay, [this, name] { fired.push_back(name); });
    }

    ManualClock* clock_ = nullptr;
    std::vector<std::string> fired;
};

TEST_F(WallTimerTest, FiresOnceEachInDueOrderAndNotBefore) {
    // Braces evaluate left to right, so ids follow start order. Equal delays keep that order too
    // (a before a2), and -5 is due at the first poll.
    std::vector<std::uint64_t> ids = {note(300, "c"), note(100, "a"), note(200, "b2"), note(100, "a2"),
                                      note(-5, "now")};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        if (i) {
            EXPECT_GT(ids[i], ids[i - 1]);
        }
    }
    EXPECT_EQ(WallTimer::pending(), 5u);
    at(0);
    EXPECT_EQ(fired, std::vector<std::string>{"now"});
    at(99);
    EXPECT_EQ(fired.size(), 1u);
    at(250);  // a late poll fires everything due, oldest due time first
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "a2", "b2"}));
    at(1000);
    at(2000);
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "a2", "b2", "c"}));
    EXPECT_EQ(WallTimer::pending(), 0u);
}

TEST_F(WallTimerTest, ACancelledTimerNeverFires) {
    auto a = note(100, "a");
    note(100, "b");
    WallTimer::cancel(a);
    WallTimer::cancel(a);      // twice: nothing
    WallTimer::cancel(0);      // never an id
    WallTimer::cancel(12345);  // unknown
    EXPECT_EQ(WallTimer::pending(), 1u);
    at(500);
    EXPECT_EQ(fired, std::vector<std::string>{"b"});
}

TEST_F(WallTimerTest, CallbacksStartAndCancelTimers) {
    // Captured by reference because the id exists only after the first timer has started; that
    // timer must start first to run ahead of victim at the same due time.
    std::uint64_t victim = 0;
    WallTimer::start(100, [&] {
        fired.push_back("first");
        WallTimer::cancel(victim);  // due in this same poll, not fired yet
        note(0, "started-due");     // due already: this poll
        note(50, "started-later");  // waits
    });
    victim = note(100, "victim");
    note(100, "after");
    at(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "after", "started-due"}));
    at(149);
    EXPECT_EQ(fired.size(), 3u);
    at(150);
    EXPECT_EQ(fired.back(), "started-later");
}

TEST_F(WallTimerTest, AThrowingTimerIsReportedAndTheOthersStillFire) {
    test::UncaughtErrors uncaught;
    note(10, "a");
    WallTimer::start(20, [] { throw std::runtime_error("timer broke"); });
    // Due after the throwing timer but in the same poll, so its firing shows the poll carried on.
    note(30, "b");
    at(30);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(uncaught.messages, std::vector<std::string>{"timer broke"});
}

TEST_F(WallTimerTest, TheStagePollsThemEachFrame) {
    auto stage = Stage::create(100, 100);
    note(100, "due");
    stage->advance(99);
    EXPECT_TRUE(fired.empty());
    stage->advance(1);
    EXPECT_EQ(fired, std::vector<std::string>{"due"});
}

}  // namespace
