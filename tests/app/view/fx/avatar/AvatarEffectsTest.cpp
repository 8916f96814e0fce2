/*
 * Checks the effects shown around a player's avatar: one-shot clips, glue, explosions, chat
 * bubbles and fog. Each test creates an effect, runs the clock by known amounts and looks at its
 * layer, scale, alpha and frame. Where chance matters, the test replaces the shared random source
 * with fixed draws before creating the effect. Shared pointers kept by the tests let them inspect
 * an effect after it has left the stage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/view/game/PlayerAvatarFixture.h"
#include "foundation/ui/Screen.h"
#include "platform/assets/Assets.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/avatar/AddPointFX.h"
#include "view/fx/avatar/BoumFX.h"
#include "view/fx/avatar/ChatBubbleFX.h"
#include "view/fx/avatar/FogFX.h"
#include "view/fx/avatar/GenericFX.h"
#include "view/fx/avatar/GlueFX.h"
#include "view/fx/avatar/SmokeFX.h"
#include "view/fx/avatar/StarsFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

using Effects = zolkavra::testing::AvatarApp;

// Each one-shot effect stays on "game_fx" for its time, on its last frame at the end, then goes.
TEST_F(Effects, OneShotEffectsLiveTheirTimeThenGo) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<AvatarFX>()> make;
        double ms;
        // False for the points effect, which is then excused from the check that its clip has not
        // yet reached the last frame shortly before the end.
        bool linear = true;
    } cases[] = {
        {"stars", [] { return StarsFX::create(100, 200); }, 400},
        {"smoke", [] { return SmokeFX::create(100, 200, 2); }, 700},
        {"points", [] { return AddPointFX::create(5, 100, 200); }, 1500, false},
        {"clap", [] { return GenericFX::create("mcClapFX", 100, 200, 1.5); }, 15 * 1000.0 / 30},
        {"shame", [] { return GenericFX::create("mcShameFX", 100, 200); }, 30 * 1000.0 / 30},
    };
    for (const auto& c : cases) {
        auto fx = c.make();
        EXPECT_EQ(fx->parent(), gameFx()) << c.name;
        // Effects are created in stage pixels but placed in design units, hence the division by
        // the zoom.
        EXPECT_NEAR(fx->x(), 100 / Screen::zoom(), 1e-9) << c.name;
        EXPECT_NEAR(fx->y(), 200 / Screen::zoom(), 1e-9) << c.name;
        // Stops two frames short of the end, and the three frames run later finish one frame past
        // it, so the removal is pinned to a narrow window without depending on rounding to whole
        // frames.
        run(c.ms - 2 * FRAME);
        EXPECT_EQ(fx->parent(), gameFx()) << c.name;
        if (c.linear) {
            EXPECT_LT(fx->clip()->currentFrame(), fx->clip()->totalFrames()) << c.name;
        }
        run(3 * FRAME);
        EXPECT_EQ(fx->parent(), nullptr) << c.name;
        EXPECT_EQ(fx->clip()->currentFrame(), fx->clip()->totalFrames()) << c.name;
        EXPECT_TRUE(fx->disposed()) << c.name;
    }
}

TEST_F(Effects, RandomAngleAndScaleOfTheStars) {
    double draws[] = {0.25, 0.5};
    int i = 0;
    // The draws are handed out in turn: 0.25 of a full turn gives 90 degrees, and 0.5 gives the
    // scale 1.5. The lambda refers to locals of this test, so it must not be called after the test
    // body ends.
    AvatarFX::setRandomSource([&] { return draws[i++ % 2]; });
    auto stars = StarsFX::create(0, 0);
    EXPECT_NEAR(stars->rotation(), 90, 1e-9);
    EXPECT_DOUBLE_EQ(stars->scaleX(), 1.5);
    auto smoke = SmokeFX::create(0, 0, 2);
    // The smoke takes its scale from the caller, whatever the draws are.
    EXPECT_DOUBLE_EQ(smoke->scaleX(), 2);
}

// With "game_fx" removed, these effects fall back to the layer "fx" instead of failing. Chat
// bubbles behave differently, as a later test shows.
TEST_F(Effects, WithoutTheMatchLayerEffectsGoOnFx) {
    Layer::removeLayer(AvatarFX::GAME_FX);
    EXPECT_EQ(StarsFX::create(0, 0)->parent(), layer("fx"));
    EXPECT_EQ(GlueFX::create(0, 0)->parent(), layer("fx"));
}

TEST_F(Effects, PointsLabelShowsTheSign) {
    struct Case {
        int points;
        const char* text;
    } cases[] = {{3, "+3"}, {-2, "-2"}, {120, "+120"}};
    // A plus is added to positive points, while a negative number brings its own minus.
    for (auto c : cases) {
        auto fx = AddPointFX::create(c.points, 0, 0);
        auto tf = fx->clip()->getChild<DisplayObjectContainer>("clipText")->getChild<TextField>("tf");
        ASSERT_TRUE(tf);
        EXPECT_EQ(tf->text(), c.text);
    }
}

TEST_F(Effects, GlueStaysSixSecondsHalfSeenFadesOneAndGoes) {
    double draws[] = {0.5, 1.0 - 1e-9};  // angle, then s = 1
    int i = 0;
    AvatarFX::setRandomSource([&] { return draws[i++ % 2]; });
    auto fx = GlueFX::create(10, 10);
    EXPECT_EQ(played("glue"), 1);
    EXPECT_DOUBLE_EQ(fx->alpha(), GlueFX::ALPHA);
    // The glue starts at half size and grows to full size within 500 ms. The draw just under 1
    // makes the full size nearly 1, hence the tolerance.
    EXPECT_NEAR(fx->scaleX(), 0.5, 1e-6);
    run(500);
    EXPECT_NEAR(fx->scaleX(), 1, 1e-6);
    run(5400);  // 5.9 s
    EXPECT_DOUBLE_EQ(fx->alpha(), GlueFX::ALPHA);
    // The fade runs from 6 to 7 seconds, so 6.5 is inside it and 7.1 is past it.
    run(600);  // 6.5 s
    EXPECT_GT(fx->alpha(), 0);
    EXPECT_LT(fx->alpha(), GlueFX::ALPHA);
    EXPECT_EQ(fx->parent(), gameFx());
    run(600);  // 7.1 s
    EXPECT_EQ(fx->parent(), nullptr);
}

TEST_F(Effects, ExplosionPicksItsClipHoldsItsLastFrameAndSounds) {
    struct Case {
        double draw;
        int evol;
        const char* clip;
    } cases[] = {{0, 9, "mcBoum0FX"}, {0.699, 2, "mcBoum0FX"}, {0.7, 4, "mcBoum1FX"},
                 {0.7, 5, "mcBoum2FX"}, {0.99, 11, "mcBoum2FX"}, {0.8, 0, "mcBoum1FX"}};
    // The pairs sit on both sides of each limit: a draw of 0.699 still gives clip 0 whatever the
    // evol, and from 0.7 on evol 4 gives clip 1 and evol 5 gives clip 2.
    for (auto c : cases) EXPECT_EQ(BoumFX::clipName(c.draw, c.evol), c.clip) << c.draw << " " << c.evol;

    AvatarFX::setRandomSource([] { return 0.9; });
    auto fx = BoumFX::create(50, 60, 2, 6);
    EXPECT_EQ(fx->clip()->timeline()->asset, "mcBoum2FX");
    EXPECT_DOUBLE_EQ(fx->scaleX(), 1.6);
    EXPECT_EQ(randomSounds("bomb", 0.3), 1);
    // Unlike the one-shot effects, an explosion does not remove itself: it rests on its last frame
    // until dispose is called.
    run(5000);
    EXPECT_EQ(fx->parent(), gameFx());
    EXPECT_EQ(fx->clip()->currentFrame(), fx->clip()->totalFrames());
    fx->dispose();
    EXPECT_EQ(fx->parent(), nullptr);
}

class Bubbles : public zolkavra::testing::AvatarApp {
protected:
    void SetUp() override {
        AvatarApp::SetUp();
        if (HasFatalFailure()) return;
        // A bare sprite is enough as a target, since the effects here need only its position and
        // its events.
        target = std::make_shared<Sprite>();
        target->setX(100);
        target->setY(300);
        layer("game")->addChild(target);
    }
    std::shared_ptr<Sprite> target;
};

TEST_F(Bubbles, TwoBubblesFollowTheirTargetAndEachGoesAfterItsTime) {
    auto first = ChatBubbleFX::create(target, "chat.hi", {10, -20});
    EXPECT_DOUBLE_EQ(first->scaleX(), ChatBubbleFX::START_SCALE);
    run(500);
    auto second = ChatBubbleFX::create(target, "plain words");
    EXPECT_EQ(second->clip()->getChild<TextField>("tf")->text(), "plain words");
    EXPECT_NEAR(first->scaleX(), ChatBubbleFX::SHOWN_SCALE, 1e-9);
    target->setX(200);
    // Bubbles catch up with a moved target on the next frame, not when it is moved.
    stage->advance(FRAME);
    const Point p = target->localToGlobal({0, 0});
    // The offset given at creation is added in stage pixels, before the division by the zoom.
    EXPECT_NEAR(first->x(), (p.x + 10) / Screen::zoom(), 1e-9);
    EXPECT_NEAR(second->x(), p.x / Screen::zoom(), 1e-9);
    run(1050);  // 1.58 s
    EXPECT_LT(first->scaleX(), ChatBubbleFX::SHOWN_SCALE);
    // The first bubble is now about 1.73 s old and gone, while the second, created 500 ms later,
    // is about 1.23 s old and still up. Each keeps its own time.
    run(150);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(second->parent(), gameFx());
    EXPECT_EQ(ChatBubbleFX::shown().size(), 1u);
    run(600);
    EXPECT_EQ(second->parent(), nullptr);
    EXPECT_TRUE(ChatBubbleFX::shown().empty());
}

TEST_F(Bubbles, HideAllShrinksAGrowingBubbleAtOnce) {
    auto b = ChatBubbleFX::create(target, "x", {}, true);
    // The last argument of create puts the bubble on "fx" instead of "game_fx".
    EXPECT_EQ(b->parent(), layer("fx"));
    stage->advance(50);
    const double grown = b->scaleX();
    // Called 50 ms in, while the bubble is still growing, so the shrinking must take over from the
    // growth; the bubble is gone 110 ms later.
    ChatBubbleFX::hideAll();
    stage->advance(50);
    EXPECT_LT(b->scaleX(), grown);
    stage->advance(60);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_TRUE(ChatBubbleFX::shown().empty());
}

TEST_F(Bubbles, WithoutTheMatchLayerABubbleShowsNowhere) {
    Layer::removeLayer(AvatarFX::GAME_FX);
    auto b = ChatBubbleFX::create(target, "x");
    // There is no fallback layer here: create still returns an object, but one already disposed
    // and not listed as shown.
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_TRUE(b->disposed());
    EXPECT_TRUE(ChatBubbleFX::shown().empty());
    run(2000);
}

TEST_F(Bubbles, FogStaysUntilNoFogThenFadesAndGoes) {
    auto fog = FogFX::create(target);
    EXPECT_EQ(fog->parent(), gameFx());
    EXPECT_DOUBLE_EQ(fog->alpha(), 0);
    run(1100);
    EXPECT_DOUBLE_EQ(fog->alpha(), 1);
    target->setY(500);
    // Half a minute without the event shows that the fog has no time limit, and the next check
    // that it still follows its target.
    run(30000);
    EXPECT_EQ(fog->parent(), gameFx());
    EXPECT_NEAR(fog->y(), target->localToGlobal({0, 0}).y / Screen::zoom(), 1e-9);
    Event e(FogFX::NOFOG);
    target->dispatchEvent(e);
    run(500);
    EXPECT_GT(fog->alpha(), 0);
    EXPECT_LT(fog->alpha(), 1);
    run(600);
    EXPECT_EQ(fog->parent(), nullptr);
    // The target can outlive the fog, so the fog must take its listener off when it goes.
    EXPECT_FALSE(target->hasEventListener(FogFX::NOFOG));
}

}  // namespace
