// The ripple, the neon frame and the animated text.
#include <gtest/gtest.h>

#include <string>

#include "app/view/MatchViewFixture.h"
#include "foundation/ui/Screen.h"
#include "platform/display/Filters.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/AnswerNeonFX.h"
#include "view/fx/match/TextFX.h"
#include "view/fx/match/WaveFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class SmallFX : public zolkavra::test::MatchViewApp {};

}  // namespace

TEST_F(SmallFX, ARippleLandsWhereTheFingerTouchedAndPlaysOnce) {
    const double zoom = Screen::zoom();
    // At a zoom of 1 the divisions below would change nothing, and a missing conversion would go
    // unnoticed.
    ASSERT_NE(zoom, 1);
    auto fx = WaveFX::show(270, 480);
    ASSERT_EQ(fx->parent(), layer("fx"));
    EXPECT_DOUBLE_EQ(fx->x(), 270 / zoom);
    EXPECT_DOUBLE_EQ(fx->y(), 480 / zoom);
    // Where it is drawn on the stage: the finger's point.
    const Point onStage = fx->localToGlobal({0, 0});
    // Converting back through the display tree checks the real place on the stage, not just the
    // numbers stored in x and y.
    EXPECT_NEAR(onStage.x, 270, 1e-9);
    EXPECT_NEAR(onStage.y, 480, 1e-9);
    // Halfway through, the clip must be between its first and last frame; by 300 ms it has removed
    // itself instead of looping.
    run(150);
    EXPECT_GT(fx->clip()->currentFrame(), 1);
    EXPECT_LT(fx->clip()->currentFrame(), fx->clip()->totalFrames());
    run(150);
    EXPECT_EQ(fx->parent(), nullptr);
}

TEST_F(SmallFX, ANeonShowsItsAnswerWithAScreenBlendUntilDisposed) {
    auto neon = AnswerNeonFX::show(3, 120, 500);
    ASSERT_EQ(neon->parent(), layer("game_fx"));
    EXPECT_EQ(neon->clip()->currentFrame(), 3);
    EXPECT_EQ(neon->blendMode(), BlendMode::Screen);
    EXPECT_DOUBLE_EQ(neon->x(), 120);
    EXPECT_DOUBLE_EQ(neon->y(), 500);
    // A whole minute passes to show that the neon has no lifetime of its own: its owner has to
    // dispose of it.
    run(60000);
    EXPECT_EQ(neon->parent(), layer("game_fx"));
    neon->dispose();
    EXPECT_EQ(neon->parent(), nullptr);

    Layer::removeLayer("game_fx");
    // The id is brought into range, so 9 becomes 4, and without a match layer the neon lands on
    // "fx".
    auto outside = AnswerNeonFX::show(9, 0, 0);  // no such answer: the nearest
    EXPECT_EQ(outside->parent(), layer("fx"));
    EXPECT_EQ(outside->answerId(), 4);
}

TEST_F(SmallFX, TheTextComesInLetterByLetterAndFadesAfterItsDuration) {
    auto fx = TextFX::show("Go go", -100, 0xFFC83D, 2000);
    ASSERT_EQ(fx->parent(), layer("fx"));
    // The second argument is an offset from the middle of the screen, with negative values going
    // up.
    EXPECT_DOUBLE_EQ(fx->y(), Screen::screenHeight() / 2 - 100);
    ASSERT_EQ(fx->blocks().size(), 4u);  // the blank is no block
    const auto first = fx->blocks().front(), last = fx->blocks().back();
    EXPECT_DOUBLE_EQ(first->alpha(), 0);
    EXPECT_DOUBLE_EQ(first->scaleX(), TextFX::BLOCK_SCALE);
    run(300);
    EXPECT_DOUBLE_EQ(first->alpha(), 1);
    EXPECT_DOUBLE_EQ(first->scaleX(), 1);
    EXPECT_DOUBLE_EQ(last->alpha(), 0);  // starts at 500 ms
    // At 800 ms the last letter is 300 ms past its start, the same time the first letter needed to
    // reach full alpha.
    run(500);
    EXPECT_DOUBLE_EQ(last->alpha(), 1);
    // A block is a sprite wrapped around the text field, so the letter is its first child.
    auto letter = std::dynamic_pointer_cast<Sprite>(last)->getChildAt(0);
    EXPECT_EQ(std::dynamic_pointer_cast<TextField>(letter)->text(), "o");
    EXPECT_EQ(std::dynamic_pointer_cast<TextField>(letter)->textColor(), 0xFFC83Du);
    run(1200);  // 2000 ms
    // 2499 ms in all: the 2000 ms duration is followed by a 500 ms fade, and the next millisecond
    // removes the text.
    run(499);
    EXPECT_EQ(fx->parent(), layer("fx"));
    run(1);
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
}
