// The question cycle of the match page on the manual clock: the timeline at each of its
// times, taps and moves, the local choice over the server's list, specials, the reveal,
// eliminations and a player leaving mid-question.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/view/game/GameBoardFixture.h"
#include "foundation/utils/ValueUtil.h"
#include "view/game/GameMessager.h"
#include "view/game/QuestionTimeline.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

using Question = MatchApp;

}  // namespace

TEST_F(Question, TheTimelineAtEachOfItsTimes) {
    toQuestion({1, ME}, question(8000, 10000));
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_WAITING_QUESTION);
    EXPECT_TRUE(board->chatVisible());
    struct At {
        double t;
        std::vector<bool> zones;
        bool chrono;
        const char* status;
        bool open;
    };
    const std::vector<At> times = {
        {3999, {false, false, false, false}, false, GameBoard::STATUS_WAITING_QUESTION, false},
        {4000, {true, false, false, false}, false, GameBoard::STATUS_WAITING_QUESTION, false},
        {5000, {true, true, false, false}, false, GameBoard::STATUS_WAITING_QUESTION, false},
        {7000, {true, true, true, true}, false, GameBoard::STATUS_WAITING_QUESTION, false},
        {7500, {true, true, true, true}, true, GameBoard::STATUS_WAITING_QUESTION, false},
        {8000, {true, true, true, true}, true, GameBoard::STATUS_QUESTION, false},
        {9999, {true, true, true, true}, true, GameBoard::STATUS_QUESTION, false},
        {10000, {true, true, true, true}, true, GameBoard::STATUS_QUESTION, true},
    };
    double now = 33;  // the question came with the start's frame
    for (const At& a : times) {
        SCOPED_TRACE(a.t);
        run(a.t + 33 - now);
        now = a.t + 33;
        EXPECT_EQ(zonesShown(), a.zones);
        EXPECT_EQ(board->chrono()->parent() != nullptr, a.chrono);
        EXPECT_EQ(board->gameStatus(), std::optional<std::string>(a.status));
        EXPECT_EQ(!zone(1)->locked(), a.open);
    }
    EXPECT_FALSE(board->chatVisible());
    EXPECT_EQ(board->messager()->shownText(), "Capital of France?");
    EXPECT_EQ(zone(2)->state(), AnswerBox::OUT);
    EXPECT_DOUBLE_EQ(board->chrono()->totalTime(), 10000);

    server("questionTimeout");
    EXPECT_TRUE(zone(1)->locked());
    EXPECT_FALSE(board->chrono()->parent());
    EXPECT_TRUE(board->chatVisible());
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_QUESTION);
}

TEST_F(Question, DisplayQuestionRunsWhatIsStillToComeAtOnce) {
    toQuestion({1, ME}, question(8000, 10000));
    run(5000);
    EXPECT_EQ(zonesShown(), (std::vector<bool>{true, true, false, false}));
    server("displayQuestion");
    EXPECT_EQ(zonesShown(), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(board->chrono()->parent());
    EXPECT_FALSE(board->chatVisible());
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_QUESTION);
    // Repeated or late: nothing.
    server("displayQuestion");
    run(1999);
    EXPECT_TRUE(zone(1)->locked());
    run(1);
    EXPECT_FALSE(zone(1)->locked());
    // Nothing of the timeline runs later: the answers stay open, the bar keeps its time.
    const double started = board->chrono()->startTime();
    run(4000);
    EXPECT_DOUBLE_EQ(board->chrono()->startTime(), started);
    EXPECT_FALSE(zone(1)->locked());
}

TEST_F(Question, TapsMovesAndTheLocalChoiceOverTheServersList) {
    toQuestion({1, 2, ME}, question(8000, 10000));
    run(5000);
    // A shown zone before the answers open: a ripple, nothing sent.
    EXPECT_TRUE(tapZone(1));
    EXPECT_TRUE(moves().empty());
    run(5100);
    ASSERT_FALSE(zone(2)->locked());
    EXPECT_TRUE(tapZone(2));
    EXPECT_EQ(zone(2)->state(), AnswerBox::SELECTED);
    EXPECT_EQ(Player::me()->answerId(), 2);
    run(400);
    EXPECT_TRUE(tapZone(3));
    EXPECT_TRUE(tapZone(3));  // the same zone again: nothing
    ASSERT_EQ(moves().size(), 2u);
    EXPECT_EQ(moves()[0]["pos"], 2);
    EXPECT_EQ(moves()[1]["pos"], 3);
    EXPECT_NEAR(moves()[1]["time"].get<double>(), 500, 40);
    EXPECT_EQ(zone(2)->state(), AnswerBox::OUT);
    EXPECT_EQ(zone(3)->state(), AnswerBox::SELECTED);

    // The server has not seen the second move yet: its list still puts the local player on
    // zone 2, and player 1 there before it. The local choice wins.
    server("updatePositions", Value::parse(R"([["2"], ["1"], ["7", "1"], []])"));
    EXPECT_EQ(Player::me()->answerId(), 3);
    EXPECT_EQ(Player::me()->answerRank(), 0);
    EXPECT_EQ(avatar(1)->player()->answerId(), 2);
    EXPECT_EQ(avatar(1)->player()->answerRank(), 0);
    EXPECT_EQ(zone(3)->state(), AnswerBox::SELECTED);
    EXPECT_EQ(zone(2)->state(), AnswerBox::OUT);
}

TEST_F(Question, TheRevealInItsOrder) {
    toQuestion({1, 2, ME}, question(4000, 5000));
    run(6100);
    tapZone(2);
    server("questionTimeout");
    server("endQuestion", Value::parse(R"({
        "positions": [[], ["1"], ["2", "7"], [], []],
        "wrongAnswerPos": [1, 3, 4], "correctAnswerPos": 2,
        "scores": [{"userId": 7, "questionPoints": 1, "score": 1, "rank": 1},
                   {"userId": 2, "questionPoints": 5, "score": 5, "rank": 2},
                   {"userId": 404, "questionPoints": 9}]})"));
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_REVELATION);
    struct At {
        double t;
        std::vector<std::string> states;
    };
    const std::string S = AnswerBox::SELECTED, O = AnswerBox::OUT, W = AnswerBox::WRONG, C = AnswerBox::CORRECT;
    const std::vector<At> times = {{0, {W, S, O, O}}, {700, {W, S, W, O}}, {1400, {W, S, W, W}}, {2100, {W, C, W, W}}};
    // What each avatar played, frame by frame.
    std::map<int, std::set<std::string>> played;
    auto watch = [&](double ms) {
        for (double t = 0; t < ms; t += 10) {
            stage->advance(std::min(10.0, ms - t));
            for (int id : {1, 2, ME}) played[id].insert(avatar(id)->currentAnim());
        }
    };
    double now = 0;
    for (const At& a : times) {
        SCOPED_TRACE(a.t);
        watch(a.t + 1 - now);
        now = a.t + 1;
        std::vector<std::string> states;
        for (int i = 1; i <= 4; ++i) states.push_back(zone(i)->state());
        EXPECT_EQ(states, a.states);
    }
    watch(400);
    now += 400;
    // Two on the right zone: both are happy; the one alone on a wrong zone is angry.
    EXPECT_TRUE(played[2].count("happy"));
    EXPECT_TRUE(played[ME].count("happy"));
    EXPECT_FALSE(played[ME].count("very_happy"));
    EXPECT_TRUE(played[1].count("angry"));
    EXPECT_EQ(Player::me()->result()["questionPoints"], 1);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_REVELATION);
    run(5500 - now - 1);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_REVELATION);
    run(2);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_RANKING);
    EXPECT_FALSE(avatar(1)->visible());
    EXPECT_FALSE(zone(1)->visible());
}

TEST_F(Question, GlueMakesTheFirstChoiceFinal) {
    toQuestion({1, ME}, question(4000, 5000, "glu"));
    run(6100);
    tapZone(2);
    // The walk ends.
    board->myAvatar()->targetReached().dispatch(*board->myAvatar());
    std::vector<std::string> states;
    for (int i = 1; i <= 4; ++i) states.push_back(zone(i)->state());
    EXPECT_EQ(states, (std::vector<std::string>{AnswerBox::INACTIVE, AnswerBox::SELECTED, AnswerBox::INACTIVE,
                                                AnswerBox::INACTIVE}));
    EXPECT_TRUE(tapZone(3));
    EXPECT_EQ(moves().size(), 1u);
}

TEST_F(Question, ABombZoneExplodesAndKeepsItsLookButNotForAnEliminatedPlayer) {
    Value q = question(4000, 5000, "bomb");
    q["specialParams"] = {3};
    toQuestion({1, 2, ME}, q);
    run(6100);
    avatar(2)->player()->setStatus(Player::STATUS_ELIMINATED);
    server("updatePositions", Value::parse(R"([[], [], [], ["2"], []])"));
    avatar(2)->targetReached().dispatch(*avatar(2));
    EXPECT_EQ(zone(3)->state(), AnswerBox::OUT);
    server("updatePositions", Value::parse(R"([[], [], [], ["1"], []])"));
    avatar(1)->targetReached().dispatch(*avatar(1));
    EXPECT_EQ(zone(3)->state(), AnswerBox::EXPLODE);
    EXPECT_TRUE(zone(3)->locked());
    server("updatePositions", Value::parse(R"([["1"], ["2"], [], [], []])"));
    EXPECT_EQ(zone(3)->state(), AnswerBox::EXPLODE);
    // Another zone is no bomb.
    EXPECT_EQ(zone(1)->state(), AnswerBox::OUT);
}

TEST_F(Question, ThePlayersLeaveWhileTheirStepsAreStillToCome) {
    toQuestion({1, 2, ME}, question(4000, 5000, "ghost"));
    run(1100);  // the ghosts vanish, each within 500 ms
    server("playerLeft", {{"userId", 1}});
    run(5000);
    server("questionTimeout");
    server("endQuestion", Value::parse(R"({"positions": [["2"], ["1"], [], [], []],
        "wrongAnswerPos": [2, 3, 4], "correctAnswerPos": 1, "scores": [{"userId": 1, "questionPoints": 3}]})"));
    server("playerLeft", {{"userId", 2}});
    run(6000);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_RANKING);
    EXPECT_EQ(board->avatars().size(), 1u);
}

TEST_F(Question, AnEliminatedPlayerWatchesButStillSendsItsTaps) {
    toQuestion({1, ME}, question(4000, 5000));
    run(6100);
    server("questionTimeout");
    server("endQuestion", Value::parse(R"({"positions": [["1", "7"]], "wrongAnswerPos": [1, 2, 3], "correctAnswerPos": 4,
        "scores": [{"userId": 7, "score": 0, "rank": 2, "status": "ELIMINATED", "questionPoints": 0},
                   {"userId": 1, "score": 3, "rank": 1, "questionPoints": 3}]})"));
    run(5500);
    ASSERT_TRUE(Player::me()->isEliminated());
    run(2000);
    // The lost banner, the emote row away.
    EXPECT_FALSE(board->chatVisible());
    EXPECT_FALSE(ValueUtil::truthy(board->gameData()["win"]));
    EXPECT_TRUE(ValueUtil::truthy(board->gameData()["end"]));

    Value next = question(4000, 5000);
    next["questOrder"] = 2;
    server("nextQuestion", next);
    EXPECT_TRUE(board->child("clipSpectator")->visible());
    run(6100);
    EXPECT_FALSE(board->chrono()->parent());
    EXPECT_FALSE(board->chatVisible());
    ASSERT_FALSE(zone(1)->locked());
    tapZone(1);
    EXPECT_EQ(moves().size(), 1u);
}

TEST_F(Question, WalksOntoAZoneRunInPanicUnderTwoSecondsLeft) {
    toQuestion({1, 2, ME}, question(4000, 5000));
    run(3000);
    // Before any answer time has run: a plain walk.
    server("updatePositions", Value::parse(R"([["2", "7"], [], [], ["1"], []])"));
    EXPECT_EQ(avatar(1)->currentAnim(), "move");
    run(3100 + 2000);  // the answers opened at 6000; 2900 ms are left
    server("updatePositions", Value::parse(R"([["2", "7"], ["1"], [], [], []])"));
    EXPECT_EQ(avatar(1)->currentAnim(), "move");
    run(1100);  // 1800 ms left
    server("updatePositions", Value::parse(R"([["7"], ["1"], ["2"], [], []])"));
    EXPECT_EQ(avatar(2)->currentAnim(), "move_panic");
    // The local player's own tap, too.
    EXPECT_TRUE(tapZone(4));
    EXPECT_EQ(board->myAvatar()->currentAnim(), "move_panic");
    // Never on the way back to the waiting area, even once the time is up.
    run(2000);
    server("updatePositions", Value::parse(R"([["1", "2"], [], [], [], []])"));
    EXPECT_EQ(avatar(1)->currentAnim(), "move");
    server("updatePositions", Value::parse(R"([["1"], [], ["2"], [], []])"));
    EXPECT_EQ(avatar(2)->currentAnim(), "move_panic");
}

TEST_F(Question, ARejoinShowsEveryFigureOnceAndTheLocalPlayerWhereTheServerHasIt) {
    toQuestion({1, 2, ME}, question(4000, 8000));
    run(6100);
    ASSERT_TRUE(tapZone(2));
    // The link came back: the server sends the room again, then the question as it stands.
    createGame({1, 2, ME});
    startGame();
    Value now = question(0, 3000);
    now["dispTime"] = 1;
    server("nextQuestion", now);
    server("displayQuestion");
    server("updatePositions", Value::parse(R"([["1"], [], ["7", "2"], [], []])"));
    EXPECT_EQ(board->avatars().size(), 3u);
    EXPECT_EQ(Player::me()->answerId(), 2);
    EXPECT_EQ(zone(2)->state(), AnswerBox::SELECTED);
    run(100);
    EXPECT_FALSE(zone(2)->locked());
    // Its own zone again sends nothing; another one does.
    tapZone(2);
    EXPECT_EQ(moves().size(), 1u);
    tapZone(3);
    EXPECT_EQ(moves().size(), 2u);
}
