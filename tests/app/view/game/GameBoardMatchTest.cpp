// A whole match on the match page over the real link, against the local game server with
// bots: the join builds the page, a scripted player taps a zone each time the answers open,
// the end banner and the rewards button come, and the end popup leads out through the exit
// sequence.
#include <gtest/gtest.h>

#include "app/classes/sfs/LinkFixture.h"
#include "classes/Navigation.h"
#include "classes/Popup.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/game/MatchExit.h"
#include "view/popup/BasePopup.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

class BoardMatch : public LinkFixture {
protected:
    static constexpr int QUESTIONS = 3;

    void SetUp() override {
        LinkFixture::SetUp();
        if (HasFatalFailure()) return;
        startGameServer([](server::game::MatchData& d) {
            quickMatch(d);
            // The reveal and its ranking hand-off run their whole course between questions.
            d.rankingMs = 6000;
            for (auto& [id, mode] : d.modes) mode.questions = QUESTIONS;
        });
    }
    // The scripted player: once per question, a tap on zone (question % 4) + 1 as soon as
    // the answers open.
    void play() {
        auto* board = GameBoard::instance();
        if (!board || board->gameStatus() != GameBoard::STATUS_QUESTION) return;
        const int q = board->question()["questOrder"].get<int>();
        if (q == answered) return;
        auto zone = board->answerBox(q % 4 + 1);
        if (!zone || zone->locked()) return;
        if (stage->tap(zone)) answered = q;
    }
    int answered = 0;
};

}  // namespace

TEST_F(BoardMatch, FromTheJoinToTheExit) {
    std::vector<std::string> sent;
    SFSManager::join(record(1));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    ASSERT_TRUE(until([&] { return GameBoard::instance() != nullptr; }));
    auto* board = GameBoard::instance();
    const auto page = Navigation::currentPage();  // the board stays readable after the exit
    EXPECT_EQ(page->pageName(), "game");
    board->sent().add([&](const std::string& c, const Value&) { sent.push_back(c); });

    ASSERT_TRUE(until([&] { return board->gamePhase() == GameBoard::PHASE_WAIT; }));
    EXPECT_TRUE(board->visible());
    ASSERT_TRUE(until([&] { return board->gamePhase() == GameBoard::PHASE_GAME; }, 15000));
    EXPECT_GE(board->nbPlayers(), 2);
    EXPECT_EQ(board->avatars().size(), static_cast<std::size_t>(board->nbPlayers()));
    ASSERT_TRUE(board->myAvatar());

    ASSERT_TRUE(until(
        [&] {
            play();
            return board->gamePhase() == GameBoard::PHASE_END;
        },
        60000));
    EXPECT_EQ(answered, log.last(SFSEvent::NEXT_QUESTION)["questOrder"].get<int>());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "move"), answered);
    EXPECT_EQ(log.count(SFSEvent::NEXT_QUESTION), log.count(SFSEvent::END_QUESTION));
    ASSERT_TRUE(untilEvent(SFSEvent::REWARD));
    EXPECT_TRUE(board->gameData()["rewards"].is_object());

    // The end banner, then the rewards button and the end popup; Home leads out.
    const bool banner = log.last(SFSEvent::END_GAME).contains("winnerUserId");
    if (banner) {
        advance(5100);
        ASSERT_TRUE(board->child("btnRewards")->visible());
        ASSERT_TRUE(stage->tap(board->child("btnRewards")));
        ASSERT_TRUE(until([&] { return Popup::getPopup("popup_end_game") != nullptr; }));
        advance(400);
        auto popup = std::dynamic_pointer_cast<BasePopup>(Popup::getPopup("popup_end_game"));
        ASSERT_TRUE(popup);
        ASSERT_TRUE(stage->tap(popup->clip()->getChildByName("btnHome")));
    } else {
        board->exitGame(false);
    }
    ASSERT_TRUE(until([&] {
        const auto& steps = board->exitSequence().steps();
        return !steps.empty() && steps.back() == "home";
    }));
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_EXITING);
    EXPECT_EQ(Navigation::currentPage()->pageName(), "home");
    EXPECT_FALSE(link().connected());
    // The rewards came before the exit: no "quit" of its own.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "quit"), 0);
}

TEST_F(BoardMatch, AConnectionDroppedMidQuestionRejoinsAndTheBoardGoesOn) {
    std::vector<std::string> sent;
    SFSManager::join(record(1, block({relayed()})));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    ASSERT_TRUE(until([&] { return GameBoard::instance() != nullptr; }));
    auto* board = GameBoard::instance();
    board->sent().add([&](const std::string& c, const Value&) { sent.push_back(c); });
    ASSERT_TRUE(until(
        [&] {
            play();
            return answered == 1;
        },
        20000));
    const std::size_t figures = board->avatars().size();

    relay->cut();
    ASSERT_TRUE(untilEvent(SFSEvent::REJOIN_SUCCESS));
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME, 2));
    frame();
    frame();
    // The same page, every figure once, the local player where the server has it.
    EXPECT_EQ(GameBoard::instance(), board);
    EXPECT_EQ(board->avatars().size(), figures);
    EXPECT_TRUE(board->myAvatar());

    ASSERT_TRUE(until(
        [&] {
            play();
            return board->gamePhase() == GameBoard::PHASE_END;
        },
        60000));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "move"), answered);
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
}
