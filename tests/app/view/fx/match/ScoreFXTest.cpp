/*
 * Follows a score badge from its hidden start, through its sound and its flight, to its end at the
 * avatar it belongs to. The fixture supplies an avatar on the "game" layer, and each badge is made
 * by ScoreFX::show() and moved on by run(). The badge depends on that avatar while it flies, so
 * the tests also move it, leave it out and dispose of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/MatchViewFixture.h"
#include "foundation/ui/Screen.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/ScoreFX.h"
#include "view/game/PlayerAvatar.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class Score : public zolkavra::test::MatchViewApp {
protected:
    // The base SetUp has to come first, since it is what provides the "game" layer the avatar is
    // added to.
    void SetUp() override {
        MatchViewApp::SetUp();
        avatar = std::make_shared<PlayerAvatar>(std::make_shared<Player>(Value{{"userId", 5}}));
        avatar->setX(100);
        avatar->setY(600);
        layer("game")->addChild(avatar);
    }
    std::shared_ptr<PlayerAvatar> avatar;
};

}  // namespace

TEST_F(Score, ALossShowsItsSizeOnTheLossFrameAndFliesIntoTheAvatar) {
    auto fx = ScoreFX::show(-3, avatar);
    ASSERT_EQ(fx->parent(), layer("game_fx"));
    auto badge = fx->clip()->getChild<MovieClip>("clipScore");
    EXPECT_EQ(badge->currentFrame(), 2);
    // The sign is shown by the frame alone: -3 gives frame 2 and the text "3".
    EXPECT_EQ(badge->getChild<TextField>("txtScore")->text(), "3");
    EXPECT_EQ(badge->getChild<TextField>("txtLabel")->text(), "points");
    EXPECT_DOUBLE_EQ(fx->alpha(), 0);
    EXPECT_DOUBLE_EQ(fx->scaleX(), ScoreFX::START_SCALE);
    run(700);
    EXPECT_DOUBLE_EQ(fx->alpha(), 0);
    // Reaches 799 ms, one short of the sound. The badge fades in around that point: alpha 0 at 700
    // ms, 0.5 at 800 and 1 at 900.
    run(99);
    EXPECT_TRUE(played("score_down").empty());
    run(1);  // 800 ms
    EXPECT_EQ(played("score_down").size(), 1u);
    EXPECT_TRUE(played("score_up").empty());
    EXPECT_DOUBLE_EQ(fx->alpha(), 0.5);
    run(100);
    EXPECT_DOUBLE_EQ(fx->alpha(), 1);
    run(300);  // 1200 ms
    EXPECT_DOUBLE_EQ(fx->scaleX(), 1);
    run(1000);
    EXPECT_EQ(played("score_woosh"), (std::vector<double>{ScoreFX::WOOSH_VOLUME}));
    avatar->setX(300);  // it walked meanwhile: the badge goes where it stands now
    run(200);           // 2400 ms
    run(299);
    EXPECT_EQ(fx->parent(), layer("game_fx"));
    // The badge ends at 2700 ms, 300 ms after the 2400 ms mark.
    run(1);
    EXPECT_EQ(fx->parent(), nullptr);
    // The avatar's position is in screen pixels and the badge's in layer units, so the zoom is
    // divided out. The badge keeps its last x and y after leaving the layer.
    const Point at = avatar->screenPosition();
    EXPECT_NEAR(fx->x(), at.x / Screen::zoom(), 1e-9);
    EXPECT_NEAR(fx->y(), at.y / Screen::zoom(), 1e-9);
    EXPECT_DOUBLE_EQ(fx->scaleX(), ScoreFX::END_SCALE);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
}

TEST_F(Score, AGainPlaysScoreUpAndWithoutATargetNothingShows) {
    auto gain = ScoreFX::show(12, avatar);
    EXPECT_EQ(gain->clip()->getChild<MovieClip>("clipScore")->currentFrame(), 1);
    run(800);
    EXPECT_EQ(played("score_up").size(), 1u);

    auto none = ScoreFX::show(4, nullptr);
    EXPECT_EQ(none->parent(), nullptr);
    EXPECT_EQ(scheduledFor(none.get()), 0);

    // The avatar goes before the badge flies: the badge just ends.
    auto orphan = ScoreFX::show(2, avatar);
    // The avatar is disposed and the test's reference dropped while the badge waits. The badge
    // must cope with the missing target and is gone by 2500 ms.
    avatar->dispose();
    avatar.reset();
    run(2500);
    EXPECT_EQ(orphan->parent(), nullptr);
}
