// The end of a match on the match page: the end banner, the rewards button and the end
// popup, quitting, and the exit sequence with its wait for the rewards.
#include <gtest/gtest.h>

#include "app/view/game/GameBoardFixture.h"
#include "classes/Popup.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/ValueUtil.h"
#include "view/fx/match/EndGameFX.h"
#include "view/popup/BasePopup.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

// Drives a match to its end through server messages and reads the outcome from the board, the exit
// sequence's list of steps and the commands recorded in "sent".
class End : public MatchApp {
protected:
    // The end banner on the "fx" layer, or null.
    std::shared_ptr<EndGameFX> banner() const {
        // Searches by type, since the "fx" layer can hold other effects as well; the first banner
        // found is returned.
        auto fx = Layer::getLayer("fx")->container();
        for (int i = 0; i < fx->numChildren(); ++i)
            if (auto b = std::dynamic_pointer_cast<EndGameFX>(fx->getChildAt(i))) return b;
        return nullptr;
    }
    bool rewardsShown() const { return board->child("btnRewards")->visible(); }
    const std::vector<std::string>& steps() const { return board->exitSequence().steps(); }
    // Waits until the step appears anywhere in the list, so it also succeeds when the sequence has
    // already gone past it.
    bool reached(const std::string& step) {
        return waitFor([&] { return std::find(steps().begin(), steps().end(), step) != steps().end(); });
    }
    // Counts the commands sent under this name, so a test can tell one "quit" from two or none.
    int sentCount(const std::string& command) const {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first == command; }));
    }
    // Ranks from the last question's scores, as the ranking panel writes them.
    void ranked(int myRank, int players) {
        // The players are ME and the ids from 1 up to players - 1: three players give ME, 1 and 2.
        // The rank is written directly after the start, with no question played.
        std::vector<int> ids{ME};
        for (int i = 1; i < players; ++i) ids.push_back(i);
        createGame(ids);
        startGame();
        Player::me()->setRank(myRank);
    }
};

}  // namespace

TEST_F(End, AWinShowsTheBannerThenTheRewardsButtonAndThePopup) {
    ranked(1, 3);
    server("endGame", {{"winnerUserId", ME}});
    EXPECT_EQ(board->gamePhase(), GameBoard::PHASE_END);
    EXPECT_FALSE(board->gameStatus());
    EXPECT_TRUE(ValueUtil::truthy(board->gameData()["win"]));
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->state(), EndGameFX::WIN);
    run(4900);
    EXPECT_FALSE(rewardsShown());
    // The rewards button comes between 4900 and 5100 ms after the end of the match.
    run(200);
    ASSERT_TRUE(rewardsShown());
    // The reward arrives before the tap, so the popup already has something to show.
    server("reward", {{"mode", "COIN"}, {"amount", 20}});
    ASSERT_TRUE(stage->tap(board->child("btnRewards")));
    run(500);
    ASSERT_TRUE(Popup::getPopup("popup_end_game"));
    EXPECT_FALSE(rewardsShown());
}

// After the last question the ranking panel stays up over the board; the rewards button
// that comes after the banner must still take the tap (the panel covered it).
TEST_F(End, TheRewardsButtonTakesTheTapOverTheLastRanking) {
    Value last = question(4000, 5000);
    last["questOrder"] = 5;
    toQuestion({1, ME}, last);
    run(6100);
    tapZone(2);
    server("questionTimeout");
    server("endQuestion", Value::parse(R"({
        "positions": [[], ["7"], ["1"], [], []], "wrongAnswerPos": [1, 3, 4], "correctAnswerPos": 2,
        "scores": [{"userId": 7, "questionPoints": 5, "score": 25, "rank": 1},
                   {"userId": 1, "questionPoints": 0, "score": 10, "rank": 2}]})"));
    run(7000);
    // The test only means something with the ranking still up, so that is asserted before the
    // match ends.
    ASSERT_EQ(board->gameStatus(), GameBoard::STATUS_RANKING);
    server("endGame", {{"winnerUserId", ME}});
    run(5100);
    ASSERT_TRUE(rewardsShown());
    ASSERT_TRUE(stage->tap(board->child("btnRewards")));
    run(500);
    EXPECT_TRUE(Popup::getPopup("popup_end_game"));
}

TEST_F(End, ALossIsLastPlaceOrNeutral) {
    // With three players, rank 3 is last and gives the losing banner, while rank 2 gives the
    // neutral one.
    for (auto [rank, state] : {std::pair{3, EndGameFX::LOSE}, std::pair{2, EndGameFX::NEUTRAL}}) {
        SCOPED_TRACE(rank);
        // Each round opens the game page again and fetches the board afresh, so the second rank is
        // not judged on the first round's finished match.
        Navigation::go("/page/game");
        board = GameBoard::instance();
        ranked(rank, 3);
        server("endGame", {{"winnerUserId", 1}});
        ASSERT_TRUE(banner());
        EXPECT_EQ(banner()->state(), std::string(state));
        EXPECT_FALSE(ValueUtil::truthy(board->gameData()["win"]));
        // Runs past the appearance of the rewards button, so nothing of this round is still
        // waiting when the next begins.
        run(6000);
    }
}

TEST_F(End, AWinnerWhoLeftOrNoneGivesNoBannerAndTheBackKeyLeavesWithoutAsking) {
    ranked(1, 3);
    // Player 1 has left before being named the winner, so no banner appears even though this
    // player's rank is 1. With the match over, sendQuit() sends its command at once.
    server("playerLeft", {{"userId", 1}});
    server("endGame", {{"winnerUserId", 1}});
    EXPECT_FALSE(banner());
    board->sendQuit();
    EXPECT_FALSE(Popup::getPopup("quit_game"));
    EXPECT_EQ(sentCount("quit"), 1);
}

TEST_F(End, QuittingTheWaitingRoomAsksFirst) {
    // The match is created but not started, which keeps the board in the waiting room, where
    // quitting has to be confirmed.
    createGame({1, ME});
    board->sendQuit();
    run(300);
    ASSERT_TRUE(Popup::getPopup("quit_game"));
    // No: nothing.
    stage->pressBack();
    run(600);
    EXPECT_EQ(sentCount("quit"), 0);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_CREATED);

    board->sendQuit();
    run(300);
    auto popup = std::dynamic_pointer_cast<BasePopup>(Popup::getPopup("quit_game"));
    ASSERT_TRUE(popup);
    auto yes = popup->clip()->getChildByName("btnOk");
    ASSERT_TRUE(yes);
    ASSERT_TRUE(stage->tap(yes));
    run(500);
    EXPECT_EQ(sentCount("quit"), 1);
    // The command goes out first and the exit follows later: not yet at 500 ms after the tap, but
    // within the next 2000.
    EXPECT_NE(board->gameStatus(), GameBoard::STATUS_EXITING);
    run(2000);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_EXITING);
    // Not in a match: the rewards are not awaited.
    EXPECT_TRUE(reached("home"));
    EXPECT_EQ(std::count(steps().begin(), steps().end(), "waitReward"), 0);
}

TEST_F(End, LeavingTheMatchBeforeTheRewardsNeverWaitsForever) {
    ranked(2, 3);
    board->exitGame(false);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_EXITING);
    // The "quit" that brings an eliminated player's rewards; one still in gets none.
    EXPECT_EQ(sentCount("quit"), 1);
    // With no reward received, the sequence has stopped at its waiting step. Only the time limit
    // can move it on, so the run goes 100 ms beyond it.
    EXPECT_EQ(steps().back(), "waitReward");
    run(MatchExit::REWARD_WAIT_MS + 100);
    ASSERT_TRUE(reached("home"));
}

TEST_F(End, TheRewardsThatComeWhileItWaitsTakeTheirPlace) {
    ranked(2, 3);
    board->exitGame(true);
    // One second into the wait, before its limit. The "rate" flag in the reward adds the rating
    // step, and exitGame(true) makes the sequence end in "replay" instead of "home".
    run(1000);
    server("reward", {{"mode", "COIN"}, {"amount", 5}, {"rate", true}});
    ASSERT_TRUE(reached("replay"));
    EXPECT_NE(std::find(steps().begin(), steps().end(), "rate"), steps().end());
}

TEST_F(End, ALaterExitOnlyChangesTheReplayFlag) {
    ranked(2, 3);
    // The reward is already there when the exit starts.
    server("reward", {{"mode", "COIN"}, {"amount", 5}});
    board->exitGame(true);
    // The second call turns the destination from "replay" to "home" without starting the sequence
    // again, so "start" and "refresh" each appear once.
    board->exitGame(false);
    ASSERT_TRUE(reached("home"));
    EXPECT_EQ(std::count(steps().begin(), steps().end(), "start"), 1);
    EXPECT_EQ(std::count(steps().begin(), steps().end(), "refresh"), 1);
}
