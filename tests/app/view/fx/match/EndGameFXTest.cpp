/*
 * Checks the end-of-match effect: a clip labelled by the result, with a title, a line of text and
 * the player's figure, which rises into place, shows its parts in steps, runs a callback and
 * removes itself. The tests move the clock from one step to the next, so their run calls add up to
 * times since EndGameFX::show.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/view/MatchViewFixture.h"
#include "foundation/ui/Screen.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/EndGameFX.h"
#include "view/game/PlayerAvatar.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class EndGame : public zolkavra::test::MatchViewApp {
protected:
    // Finds a text field of the clip by its name.
    TextFieldPtr field(const std::shared_ptr<EndGameFX>& fx, const std::string& name) {
        return fx->clip()->getChild<TextField>(name);
    }
};

}  // namespace

TEST_F(EndGame, RisesShowsTitleThenReactionRunsItsCallbackAtFiveSecondsAndGoes) {
    int called = 0;
    auto fx = EndGameFX::show("win", 1, [&] { ++called; });
    ASSERT_EQ(fx->parent(), layer("fx"));
    EXPECT_EQ(fx->clip()->currentLabel(), "win");
    EXPECT_DOUBLE_EQ(fx->y(), EndGameFX::START_Y);
    EXPECT_DOUBLE_EQ(fx->alpha(), 0);
    EXPECT_FALSE(field(fx, "tfTitle")->visible());
    EXPECT_FALSE(field(fx, "tf")->visible());
    EXPECT_EQ(played("win_game").size(), 1u);
    ASSERT_TRUE(fx->figure());
    EXPECT_DOUBLE_EQ(fx->figure()->scale(), EndGameFX::FIGURE_SCALE);
    EXPECT_DOUBLE_EQ(fx->figure()->y(), EndGameFX::FIGURE_Y);
    EXPECT_TRUE(fx->figure()->player()->isMe());

    // The rise and fade-in are over at 1 s, when the title appears; the text and the figure's
    // reaction follow at 2 s.
    run(1000);
    EXPECT_DOUBLE_EQ(fx->y(), Screen::screenHeight() / 2);
    EXPECT_DOUBLE_EQ(fx->x(), Screen::screenWidth() / 2);
    EXPECT_DOUBLE_EQ(fx->alpha(), 1);
    EXPECT_TRUE(field(fx, "tfTitle")->visible());
    EXPECT_EQ(field(fx, "tfTitle")->text(), "Champion!");
    EXPECT_FALSE(field(fx, "tf")->visible());
    run(1000);
    EXPECT_TRUE(field(fx, "tf")->visible());
    EXPECT_EQ(field(fx, "tf")->text(), "First place: nobody answered better.");
    EXPECT_EQ(fx->figure()->currentAnim(), "very_happy");
    EXPECT_EQ(played("ypee_1").size(), 1u);
    // This makes 4999 ms, one short of the callback at 5000.
    run(2999);
    EXPECT_EQ(called, 0);
    run(1);
    EXPECT_EQ(called, 1);
    // The callback runs while the effect is still on its layer; it leaves within the next 500 ms,
    // without a second call.
    EXPECT_EQ(fx->parent(), layer("fx"));
    run(500);
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
}

TEST_F(EndGame, TheRanksOwnTitleWhenItHasATextElseTheStates) {
    struct Case {
        const char* state;
        int rank;
        const char* key;
    };
    // Rank 2 has a title of its own, which wins over the one for "lose"; ranks 7 and 4 have none,
    // so the state decides.
    for (const Case& c : {Case{"lose", 2, "fx.endgame.rank2.title"}, Case{"lose", 7, "fx.endgame.lose.title"},
                          Case{"neutral", 4, "fx.endgame.neutral.title"}})
        EXPECT_EQ(EndGameFX::titleKey(c.state, c.rank), c.key) << c.rank;

    auto fx = EndGameFX::show("neutral", 4);
    run(2000);
    EXPECT_EQ(field(fx, "tfTitle")->text(), "Well played!");
    EXPECT_EQ(field(fx, "tf")->text(), "You finished in place 4.");
}

TEST_F(EndGame, ALosersSoundComesLaterAndAnEliminatedFigureIsNotPale) {
    // The status is set before show so that the figure would pick it up. It is dropped for an
    // eliminated player, while evol 4 is carried over.
    Player::me()->setStatus(std::string(Player::STATUS_ELIMINATED));
    Player::me()->setEvol(4);
    auto fx = EndGameFX::show("lose", 9);
    EXPECT_EQ(fx->clip()->currentLabel(), "lose");
    EXPECT_FALSE(fx->figure()->player()->status().has_value());
    EXPECT_EQ(fx->figure()->player()->evol(), 4u);
    EXPECT_TRUE(played("lost_game").empty());
    // The losing sound starts at 500 ms, whereas the winning one is already played when show
    // returns.
    run(499);
    EXPECT_TRUE(played("lost_game").empty());
    run(1);
    EXPECT_EQ(played("lost_game").size(), 1u);
    EXPECT_TRUE(played("win_game").empty());

    Player::me()->setStatus(std::string(Player::STATUS_FIRST));
    auto first = EndGameFX::show("win");
    // Only the eliminated status is seen to be dropped; being first stays on the figure.
    EXPECT_EQ(first->figure()->player()->status(), Player::STATUS_FIRST);
}

TEST_F(EndGame, DisposeStopsItsStepsSoundsAndFigure) {
    int called = 0;
    auto fx = EndGameFX::show("lose", 3, [&] { ++called; });
    // At 200 ms the losing sound is still to come at 500, so dispose has a waiting step to cancel.
    run(200);
    // Taken before dispose, so the figure can still be examined afterwards.
    auto figure = fx->figure();
    fx->dispose();
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
    EXPECT_FALSE(Tween::isTweening(fx));
    EXPECT_TRUE(figure->disposed());
    // Both sounds are stopped, whichever result was shown.
    EXPECT_EQ(stopped("win_game"), 1);
    EXPECT_EQ(stopped("lost_game"), 1);
    // Runs past the times of the sound, the callback at 5 s and the removal, so a step left behind
    // would show here.
    run(6000);
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(played("lost_game").empty());
}
