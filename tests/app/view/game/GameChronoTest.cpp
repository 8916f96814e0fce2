/*
 * Runs the answer-time bar on a stage whose time the tests move by hand, and checks it in two
 * ways: through its time getters and through the horizontal scale of its "bar" child, where 1 is
 * full and 0 is empty. The getters keep counting after the bar has stopped, so a stopped chrono
 * still reports a growing elapsed time. The container given at construction is what show()
 * attaches to and dispose() gives up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/view/game/BoardFixture.h"
#include "view/game/GameChrono.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

struct Chrono : BoardApp {
    std::shared_ptr<GameChrono> chrono;
    void SetUp() override {
        BoardApp::SetUp();
        chrono = std::make_shared<GameChrono>(answers);
    }
    double bar() const { return chrono->clip()->getChildByName("bar")->scaleX(); }
};

}  // namespace

TEST_F(Chrono, TimesCountFromTheStartAndTheBarShrinksWithTheTimeLeft) {
    EXPECT_FALSE(chrono->started());
    EXPECT_EQ(chrono->timeElapsed(), 0);
    chrono->show();
    EXPECT_EQ(chrono->parent(), answers);
    EXPECT_DOUBLE_EQ(bar(), 1);

    chrono->startChrono(8000);
    stage->advance(300);
    EXPECT_DOUBLE_EQ(chrono->timeElapsed(), 300);
    EXPECT_DOUBLE_EQ(chrono->timeLeft(), 8000 - 300);
    EXPECT_DOUBLE_EQ(bar(), 7700.0 / 8000);
    // With the 300 ms already gone this makes 4000 of 8000 ms, hence exactly half a bar.
    run(3700);
    EXPECT_DOUBLE_EQ(bar(), 0.5);
    EXPECT_TRUE(chrono->running());
}

TEST_F(Chrono, TheBarStopsItselfWhenTheTimeIsUpAndStoppedTimesGoOnCounting) {
    chrono->show();
    chrono->startChrono(1000);
    run(1100);
    EXPECT_FALSE(chrono->running());
    EXPECT_DOUBLE_EQ(bar(), 0);
    EXPECT_LT(chrono->timeLeft(), 0);
    EXPECT_DOUBLE_EQ(chrono->timeElapsed(), 1100);
    run(500);
    EXPECT_DOUBLE_EQ(chrono->timeElapsed(), 1600);  // counts from the last start

    chrono->startChrono(4000);
    stage->advance(100);
    chrono->stopChrono();
    // Stopping zeroes the total, so the time left drops below zero although most of the 4000 ms
    // was unused.
    EXPECT_DOUBLE_EQ(chrono->totalTime(), 0);
    EXPECT_LT(chrono->timeLeft(), 0);
    double stood = bar();
    run(500);
    EXPECT_DOUBLE_EQ(bar(), stood);  // no frame moves it any more
}

TEST_F(Chrono, ShowFillsAndFadesInHideDetaches) {
    chrono->startChrono(2000);
    run(1000);
    chrono->show();
    // Half of the 2000 ms had run out, so a full bar here comes from show() and not from the
    // clock.
    EXPECT_DOUBLE_EQ(bar(), 1);
    EXPECT_LT(chrono->alpha(), 0.1);
    run(600);
    EXPECT_DOUBLE_EQ(chrono->alpha(), 1);
    chrono->hide();
    EXPECT_EQ(chrono->parent(), nullptr);
    chrono->dispose();
    EXPECT_FALSE(chrono->running());
    chrono->show();  // forgotten container: stays detached
    EXPECT_EQ(chrono->parent(), nullptr);
}

TEST_F(Chrono, AnAnswerTimeThatIsNoLengthRunsOutAtOnce) {
    // None of the three can serve as a divisor for the bar's scale; each has to end like a zero
    // length, stopped and empty after one frame.
    for (double ms : {-500.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        chrono->show();
        chrono->startChrono(ms);
        stage->advance(FRAME_MS);
        EXPECT_FALSE(chrono->running()) << ms;
        EXPECT_DOUBLE_EQ(bar(), 0) << ms;
        EXPECT_LT(chrono->timeLeft(), 0) << ms;
    }
    EXPECT_TRUE(logged("[GameChrono::startChrono] not an answer time"));
}
