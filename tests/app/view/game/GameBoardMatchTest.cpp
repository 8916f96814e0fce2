// A whole match on the match page over the real link, against the local game server with
// bots: the join builds the page, a scripted player taps a zone each time the answers open,
// every special question shows its look, the end banner and the rewards button come, and
// the end popup leads out through the exit sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

#include "app/classes/sfs/LinkFixture.h"
#include "classes/Navigation.h"
#include "classes/Popup.h"
#include "foundation/ui/Layer.h"
#include "view/fx/match/QuestionJingleFX.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/game/GameMessager.h"
#include "view/game/PlayerAvatar.h"
#include "view/game/MatchExit.h"
#include "view/popup/BasePopup.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

class BoardMatch : public LinkFixture {
protected:
    // Matches of three quick questions; the reveal and its ranking hand-off run their whole
    // course between questions.
    void SetUp() override {
        LinkFixture::SetUp();
        if (HasFatalFailure()) return;
        startGameServer([this](server::game::MatchData& d) {
            quickMatch(d);
            d.rankingMs = 6000;
            adjust(d);
        });
    }
    virtual void adjust(server::game::MatchData&) {}

    // The scripted player: once per question, a tap on zone (question % 4) + 1 as soon as
    // the answers open (in a bomb question, on a zone that explodes).
    void play() {
        auto* board = GameBoard::instance();
        if (!board || board->gameStatus() != GameBoard::STATUS_QUESTION) return;
        const Value& question = board->question();
        const int q = question["questOrder"].get<int>();
        if (q == answered) return;
        int pick = q % 4 + 1;
        const Value bombs = question.value("specialParams", Value::array());
        if (special(question) == "bomb" && bombs.is_array() && !bombs.empty() && bombs[0].is_number_integer())
            pick = bombs[0].get<int>();
        auto zone = board->answerBox(pick);
        if (!zone || zone->locked()) return;
        if (stage->tap(zone)) answered = q;
    }
public:
    static std::string special(const Value& question) {
        return question.is_object() && question.contains("special") && question["special"].is_string()
                   ? question["special"].get<std::string>()
                   : "";
    }

protected:
    int answered = 0;
};

// What the board showed of each special question, noted frame by frame: its announcement,
// and the look it gives the zones, the avatars, the banner or the background.
struct SpecialLooks {
    std::map<std::string, std::set<std::string>> seen;

    void watch(const GameBoard& board, const Main& main, const Value& endQuestion) {
        const std::string type = BoardMatch::special(board.question());
        if (type.empty()) return;
        auto& looks = seen[type];
        if (announced(type)) looks.insert("announcement");
        std::array<std::shared_ptr<AnswerBox>, 4> zones;
        for (int i = 1; i <= 4; ++i) zones[static_cast<std::size_t>(i - 1)] = board.answerBox(i);
        const auto all = [&](auto&& test) { return std::all_of(zones.begin(), zones.end(), [&](const auto& z) { return z && test(*z); }); };
        const int mine = board.myAvatar() ? board.myAvatar()->player()->answerId() : 0;
        const auto& status = board.gameStatus();
        if (type == "blind" && board.messager()->blind() && all([](const AnswerBox& z) { return z.neon() != nullptr; }))
            looks.insert("fog");
        if (type == "ghost") {
            bool others = false, gone = true;
            for (const auto& a : board.avatars()) {
                if (a == board.myAvatar()) continue;
                others = true;
                gone = gone && a->alpha() == 0;
            }
            if (others && gone && board.myAvatar()->alpha() == 1) looks.insert("ghosts");
        }
        if (type == "glu" && mine > 0 && status == GameBoard::STATUS_QUESTION && all([](const AnswerBox& z) { return z.locked(); })) {
            bool glued = true;
            for (const auto& z : zones) glued = glued && z->state() == (z->id() == mine ? AnswerBox::SELECTED : AnswerBox::INACTIVE);
            if (glued) looks.insert("glued");
        }
        if (type == "bomb" && mine > 0 && board.answerBox(mine)->state() == AnswerBox::EXPLODE && board.myAvatar()->boumFX())
            looks.insert("explosion");
        // Before its result no zone of the question shows a verdict; the last reveal runs on
        // past the end of the match.
        if (type == "bad" && endQuestion.is_object() &&
            endQuestion.contains("correctAnswerPos") && endQuestion["correctAnswerPos"].is_number_integer()) {
            const auto correct = board.answerBox(endQuestion["correctAnswerPos"].get<int>());
            if (correct && correct->state() == AnswerBox::WRONG) looks.insert("swapped");
        }
        if (type == "panic" && main.bg && main.bg->currentFrame() == QuestionJingleFX::PANIC_BACKGROUND_FRAME)
            looks.insert("background");
    }

    static bool announced(const std::string& type) {
        for (const char* name : {"game_fx", "fx"}) {
            auto layer = Layer::getLayer(name);
            if (!layer) continue;
            for (const auto& child : layer->container()->children())
                if (auto fx = std::dynamic_pointer_cast<QuestionJingleFX>(child); fx && fx->type() == type) return true;
        }
        return false;
    }
};

// Six questions, each slow enough for the looks of its special to show: the special mode
// starts as the question comes, the announcement during the answer time, and the ghosts,
// who vanish within 500 ms, come back 800 ms after the question starts, even when a slow
// frame makes the server's "displayQuestion" start it early.
class BoardMatchOfSix : public BoardMatch {
protected:
    void adjust(server::game::MatchData& d) override {
        d.startDelayMs = 1000;
        d.dispTimeMs = 300;
        d.totalTimeMs = 2500;
        d.panicTotalTimeMs = 2500;
        d.rankingMs = 5800;
        for (auto& [id, mode] : d.modes) mode.questions = 6;
    }
};

}  // namespace

// The whole match: each special comes once, and the board shows its announcement and its
// look.
TEST_F(BoardMatchOfSix, FromTheJoinToTheExitWithEverySpecial) {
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

    SpecialLooks looks;
    ASSERT_TRUE(until(
        [&] {
            play();
            looks.watch(*board, *main, log.last(SFSEvent::END_QUESTION));
            return board->gamePhase() == GameBoard::PHASE_END;
        },
        120000));
    EXPECT_EQ(answered, 6);
    EXPECT_EQ(answered, log.last(SFSEvent::NEXT_QUESTION)["questOrder"].get<int>());
    ASSERT_TRUE(untilEvent(SFSEvent::REWARD));
    EXPECT_TRUE(board->gameData()["rewards"].is_object());
    const auto watchFor = [&](double ms) {
        for (double t = 0; t < ms; t += 100) {
            advance(100);
            looks.watch(*board, *main, log.last(SFSEvent::END_QUESTION));
        }
    };

    // The end banner comes, and the last reveal runs its course; each special came once
    // and showed its look.
    const bool banner = log.last(SFSEvent::END_GAME).contains("winnerUserId");
    watchFor(banner ? 5100 : 3000);
    std::map<std::string, int> received;
    for (const auto& [command, params] : log.events)
        if (command == SFSEvent::NEXT_QUESTION && !special(params).empty()) ++received[special(params)];
    const std::map<std::string, std::set<std::string>> expected = {
        {"glu", {"announcement", "glued"}},       {"bomb", {"announcement", "explosion"}},
        {"blind", {"announcement", "fog"}},       {"ghost", {"announcement", "ghosts"}},
        {"bad", {"announcement", "swapped"}},     {"panic", {"announcement", "background"}},
    };
    for (const auto& [type, wanted] : expected) {
        EXPECT_EQ(received[type], 1) << type;
        for (const std::string& look : wanted) EXPECT_TRUE(looks.seen[type].count(look)) << type << ": " << look;
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "move"), answered);
    EXPECT_EQ(log.count(SFSEvent::NEXT_QUESTION), log.count(SFSEvent::END_QUESTION));

    // The rewards button and the end popup; Home leads out.
    if (banner) {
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
