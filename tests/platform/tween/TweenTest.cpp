/*
 * Checks the easing curves by their formulas and the tween engine by frames that the tests drive
 * by hand. The fixture installs a ManualClock, builds a stage with one sprite and lets each test
 * create tweens, advance the stage and read the properties back. Tweens are reached through static
 * calls, not through the stage, so Tween::count() covers them whatever their target is. Durations
 * and delays are in seconds, while run() and advance() take milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/UncaughtErrorEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setClock(std::make_shared<ManualClock>());
        stage = Stage::create(480, 800);
        obj = std::make_shared<Sprite>();
        stage->addChild(obj);
    }
    // Runs frames of `ms` for `total` ms.
    void run(double total, double ms = 10) {
        // The 1e-9 absorbs rounding in the summed steps, so run(500) makes exactly 50 frames of 10
        // ms. A total that is no multiple of the step is rounded up: run(25) makes three frames.
        for (double t = 0; t < total - 1e-9; t += ms) stage->advance(ms);
    }
    std::shared_ptr<Stage> stage;
    std::shared_ptr<Sprite> obj;
};

}  // namespace

TEST(Ease, CurvesAgainstTheirFormulas) {
    struct Case {
        Ease ease;
        double t, expected;
    };
    const double s = 1.70158;
    // The expected values have t already put in. QuadInOut at 0.25 is 2 * 0.25 * 0.25 = 0.125 and
    // at 0.75 it is 1 - 0.125. The elastic rows use t * 10, so 0.1 shows up as (1 - 0.75) and 0.9
    // as (9 - 10.75).
    const Case cases[] = {
        {Ease::Linear, 0.25, 0.25},
        {Ease::QuadIn, 0.5, 0.25},
        {Ease::QuadOut, 0.5, 0.75},
        {Ease::QuadInOut, 0.25, 0.125},
        {Ease::QuadInOut, 0.75, 0.875},
        {Ease::ExpoIn, 0.5, std::pow(2, -5)},
        {Ease::ExpoOut, 0.5, 1 - std::pow(2, -5)},
        {Ease::ExpoInOut, 0.25, std::pow(2, -5) / 2},
        {Ease::BackIn, 0.5, 0.125 * (s + 1) - 0.25 * s},
        {Ease::BackOut, 0.5, 1 + (s + 1) * -0.125 + s * 0.25},
        {Ease::ElasticOut, 0.1, std::pow(2, -1) * std::sin((1 - 0.75) * 2 * M_PI / 3) + 1},
        {Ease::ElasticIn, 0.9, -std::pow(2, -1) * std::sin((9 - 10.75) * 2 * M_PI / 3)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(applyEase(c.ease, c.t), c.expected, 1e-9) << static_cast<int>(c.ease) << " at " << c.t;
    // Every curve starts at 0 and ends exactly at 1; back and elastic overshoot on the way.
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::ElasticInOut); ++e) {
        // The ends are compared exactly, because the plain exponential formula gives 2^-10, about
        // 0.001, at 0. The loop relies on the enum running without gaps from Linear to
        // ElasticInOut.
        EXPECT_EQ(applyEase(static_cast<Ease>(e), 0), 0);
        EXPECT_EQ(applyEase(static_cast<Ease>(e), 1), 1);
    }
    EXPECT_GT(applyEase(Ease::BackOut, 0.6), 1.0);
    EXPECT_LT(applyEase(Ease::BackIn, 0.2), 0.0);
    EXPECT_GT(applyEase(Ease::ElasticOut, 0.15), 1.0);
}

TEST_F(TweenTest, MovesPropertiesOnTheFrameClockAndCompletesOnce) {
    int done = 0;
    obj->setX(10);
    Tween::to(obj, 1, {.x = 110, .alpha = 0, .ease = Ease::Linear, .onComplete = [&] { ++done; }});
    // Half of the second has passed, so x is 10 + 100 * 0.5 = 60.
    run(500);
    EXPECT_NEAR(obj->x(), 60, 1e-9);
    EXPECT_NEAR(obj->alpha(), 0.5, 1e-9);
    EXPECT_TRUE(Tween::isTweening(obj));
    // This runs 100 ms past the end: the values must be exactly the targets, and the extra frames
    // must not repeat the completion.
    run(600);
    EXPECT_EQ(obj->x(), 110);
    EXPECT_EQ(obj->alpha(), 0);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Tween::isTweening(obj));
    EXPECT_EQ(Tween::count(), 0u);
}

TEST_F(TweenTest, DelayReadsStartValuesWhenItEnds) {
    Tween::to(obj, 0.1, {.y = 100, .delay = 0.2, .ease = Ease::Linear});
    run(100);
    obj->setY(50);  // moved by someone else before the tween starts
    // The delay ends at 200 ms and this stops at 250, halfway through the tween. Counting from 50
    // gives 75; a start value read at creation, 0, would have given 50.
    run(150);
    EXPECT_NEAR(obj->y(), 50 + 50 * 0.5, 1e-9);
    run(100);
    EXPECT_EQ(obj->y(), 100);
}

TEST_F(TweenTest, FromAndFromToSetTheirStartAtOnce) {
    obj->setY(40);
    // The value held before the call, 40, becomes the target, and y jumps to -200 at once. Halfway
    // it is -200 + 240 * 0.5 = -80.
    Tween::from(obj, 0.2, {.y = -200, .ease = Ease::Linear});
    EXPECT_EQ(obj->y(), -200);
    run(100);
    EXPECT_NEAR(obj->y(), -80, 1e-9);
    run(200);
    EXPECT_EQ(obj->y(), 40);

    // Only scaleX has a start value here; x runs from wherever the object stands.
    Tween::fromTo(obj, 0.2, {.scaleX = 0.5}, {.x = 7, .scaleX = 1, .ease = Ease::Linear});
    EXPECT_EQ(obj->scaleX(), 0.5);
    run(300);
    EXPECT_EQ(obj->scaleX(), 1);
    EXPECT_EQ(obj->x(), 7);
}

TEST_F(TweenTest, DefaultEaseAppliesToTweensThatNameNone) {
    Tween::setDefaultEase(Ease::ExpoOut);
    Tween::to(obj, 1, {.x = 100});
    run(500);
    // ExpoOut at one half is 1 - 2^-5 = 0.96875, so x is near 96.9.
    EXPECT_NEAR(obj->x(), 100 * applyEase(Ease::ExpoOut, 0.5), 1e-9);
}

TEST_F(TweenTest, NewerTweenRunsBesideTheOlderUnlessKilled) {
    int firstDone = 0;
    Tween::to(obj, 1, {.x = 100, .ease = Ease::Linear, .onComplete = [&] { ++firstDone; }});
    run(200);
    Tween::to(obj, 0.2, {.x = -10, .ease = Ease::Linear});
    // The newer tween ends at 400 ms. At 500 ms the older one alone sets x, to 100 * 0.5 = 50.
    run(300);
    // Both ran; the older one still writes once the newer ended.
    EXPECT_NEAR(obj->x(), 50, 1e-9);
    EXPECT_EQ(Tween::count(), 1u);
    // Without the second argument x stays where it is and no completion runs.
    Tween::killTweensOf(obj);
    run(1000);
    EXPECT_EQ(firstDone, 0);
    EXPECT_NEAR(obj->x(), 50, 1e-9);
}

TEST_F(TweenTest, CompletingJumpsToTheEndAndRunsTheCompletion) {
    std::vector<int> order;
    Tween::to(obj, 1, {.x = 30, .delay = 5, .onComplete = [&] { order.push_back(1); }});
    Tween::to(obj, 1, {.y = 40, .onComplete = [&] {
                           order.push_back(2);
                           Tween::to(obj, 1, {.alpha = 0});  // made inside a completion
                       }});
    // With true even the first tween, still in its five-second delay, jumps to its end, and the
    // completions run in the order the tweens were made. The alpha tween born inside the second
    // completion is not swept up by the same call, so one remains.
    Tween::killTweensOf(obj, true);
    EXPECT_EQ(obj->x(), 30);
    EXPECT_EQ(obj->y(), 40);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(Tween::count(), 1u);
}

TEST_F(TweenTest, FramesColourMatrixAndVisibility) {
    auto tl = std::make_shared<Timeline>();
    tl->totalFrames = 10;
    auto clip = MovieClip::create(tl);
    stage->addChild(clip);
    Tween::fromTo(clip, 0.9, {.frame = 1}, {.frame = 10, .ease = Ease::Linear});
    run(450);
    EXPECT_EQ(clip->currentFrame(), 6);  // 1 + 9 * 0.5, rounded
    run(500);
    EXPECT_EQ(clip->currentFrame(), 10);

    Tween::to(obj, 0.1, {.brightness = 1.5, .saturation = 0, .visible = false, .ease = Ease::Linear});
    // Both colour values start at 1, so halfway brightness is 1.25 and saturation 0.5. Visibility
    // has no middle: the object stays visible until the tween ends.
    run(50);
    ASSERT_TRUE(obj->colorMatrix());
    EXPECT_NEAR(obj->colorMatrix()->brightness, 1.25, 1e-9);
    EXPECT_NEAR(obj->colorMatrix()->saturation, 0.5, 1e-9);
    EXPECT_TRUE(obj->visible());
    run(100);
    EXPECT_EQ(obj->colorMatrix()->brightness, 1.5);
    EXPECT_FALSE(obj->visible());
}

TEST_F(TweenTest, CustomNumbersAndArrays) {
    struct Holder : Alive {
        double value = 0;
        std::vector<double> numbers{0, 10, 20};
    };
    auto h = std::make_unique<Holder>();
    // A raw pointer cannot tell that its owner died, so the life token goes with it. The setter
    // reads `h` by reference, and after h.reset() that is null, so the token has to be checked
    // before the setter is called.
    Tween::number(h.get(), h->lifeToken(), 1, 2, 4, [&h](double v) { h->value = v; }, {.ease = Ease::Linear});
    Tween::array(&h->numbers, h->lifeToken(), h->numbers, 1, {10, 10}, {.ease = Ease::Linear});
    run(500);
    EXPECT_NEAR(h->value, 3, 1e-9);
    // Two targets are given for three numbers: 0 is halfway to 10, the second is already there,
    // and the third is left alone.
    EXPECT_EQ(h->numbers, (std::vector<double>{5, 10, 20}));
    // Once the owner is gone its tweens end silently.
    h.reset();
    run(600);
    EXPECT_EQ(Tween::count(), 0u);
}

TEST_F(TweenTest, TargetsThatDieEndTheirTweensWithoutCompletion) {
    int done = 0;
    auto temp = std::make_shared<Sprite>();
    stage->addChild(temp);
    Tween::to(temp, 0.5, {.x = 5, .onComplete = [&] { ++done; }});
    // The stage and the local pointer both let go, so the sprite dies in mid-tween; this works
    // only while the tween does not keep its target alive.
    stage->removeChild(temp);
    temp.reset();
    run(600);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Tween::count(), 0u);
}

TEST_F(TweenTest, ThrowingCallbackIsReportedAndTheOthersGoOn) {
    std::vector<std::string> errors;
    Runtime::get().addEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR, [&](Event& e) {
        errors.push_back(e.as<UncaughtErrorEvent>()->message);
    });
    auto other = std::make_shared<Sprite>();
    stage->addChild(other);
    // Both tweens end in the same frame, so an exception that escaped the step could leave `other`
    // short of 2.
    Tween::to(obj, 0.1, {.x = 1, .onComplete = [] { throw std::runtime_error("boom"); }});
    Tween::to(other, 0.1, {.x = 2});
    run(200);
    EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
    EXPECT_EQ(other->x(), 2);
}

TEST_F(TweenTest, OddDurationsAndValuesAreSafe) {
    int done = 0;
    // A zero or NaN duration is over at the first frame, with the end value set and the completion
    // run once. Targets that are not finite are ignored, so scaleX and alpha keep their 1.
    Tween::to(obj, 0, {.x = 9, .onComplete = [&] { ++done; }});
    Tween::to(obj, NAN, {.y = 3});
    Tween::to(obj, 1, {.scaleX = INFINITY, .alpha = NAN});
    stage->advance(1);
    EXPECT_EQ(obj->x(), 9);
    EXPECT_EQ(obj->y(), 3);
    EXPECT_EQ(obj->alpha(), 1);
    EXPECT_EQ(obj->scaleX(), 1);
    EXPECT_EQ(done, 1);
}
