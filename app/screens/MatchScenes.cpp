// The match page itself, driven by scripted server messages as the link would deliver
// them: the waiting room small and full, a question open with players in the zones, the
// reveal, and the end banner of a win and of a loss.
#include <array>
#include <string>

#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/SFSManager.h"
#include "foundation/ui/TextUtil.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/game/GameMessager.h"

namespace zolkavra::screens {

namespace {

constexpr int ME = 7;

void server(SceneApp& app, const std::string& command, const Value& params = Value::object()) {
    SFSManager::onEvent.dispatch(command, params);
    app.frames(1);
}

const char* pseudo(const SceneApp& app, int i) {
    static const std::array<const char*, 8> en = {"Mina", "Tom", "Lea", "Omid", "Sara", "Ben", "Nika", "Jon"};
    static const std::array<const char*, 8> fa = {"مینا", "تام", "لیا", "امید", "سارا", "بن", "نیکا", "جان"};
    return (app.language() == "fa" ? fa : en)[static_cast<std::size_t>(i) % 8];
}

// The match page in a room of `players` (the local player among them), `maxPlayers` seats.
GameBoard& room(SceneApp& app, int players, int maxPlayers, int modeId = 1) {
    Player::me()->update(Value{{"userId", ME}, {"pseudo", app.language() == "fa" ? "من" : "Me"}, {"evol", 5}, {"color", 0x0080FF}},
                         false);
    Navigation::go("/page/game");
    Value list = Value::array();
    for (int i = 1; i < players; ++i)
        list.push_back({{"userId", 100 + i}, {"pseudo", pseudo(app, i)}, {"evol", 1 + i % 11}, {"color", 0}});
    list.push_back({{"userId", ME}, {"pseudo", Player::me()->pseudo()}, {"evol", 5}});
    server(app, "createGame", {{"gameId", 1}, {"modeId", modeId}, {"maxPlayers", maxPlayers}, {"players", list}});
    app.frames(1);
    return *GameBoard::instance();
}

Value question(const SceneApp& app) {
    const bool fa = app.language() == "fa";
    return {{"questOrder", 3},
            {"maxQuestions", 10},
            {"label", fa ? "کدام سیاره به سیاره سرخ معروف است؟" : "Which planet is known as the red planet?"},
            {"answers", fa ? Value{"زهره", "مریخ", "مشتری", "زحل"} : Value{"Venus", "Mars", "Jupiter", "Saturn"}},
            {"startDelay", 4000},
            {"dispTime", 1000},
            {"totalTime", 9000}};
}

// A started match of six with the question open and everyone on a zone.
GameBoard& questionOpen(SceneApp& app) {
    auto& board = room(app, 6, 6);
    server(app, "startGame");
    server(app, "nextQuestion", question(app));
    app.advance(6200);
    // The local player taps Mars as the others arrive.
    app.stage().tap(board.answerBox(2));
    server(app, "updatePositions", Value::parse(R"([[], ["101"], ["102", "103"], ["104"], ["105"]])"));
    app.advance(1500);
    return board;
}

void checkBanner(SceneApp& app, GameBoard& board) {
    app.checkDirection(board.messager()->clip()->getChild<platform::TextField>("tf"));
}

}  // namespace

ZK_SCENE("match-waiting-3") {
    auto& board = room(app, 3, 6);
    server(app, "startChrono", 9000);
    app.advance(2500);
    checkBanner(app, board);
}

ZK_SCENE("match-waiting-20") {
    auto& board = room(app, 20, 20, 2);
    app.advance(2500);
    (void)board;
}

ZK_SCENE("match-question") {
    auto& board = questionOpen(app);
    checkBanner(app, board);
}

ZK_SCENE("match-reveal") {
    auto& board = questionOpen(app);
    server(app, "questionTimeout");
    server(app, "endQuestion", Value::parse(R"({"wrongAnswerPos": [1, 3, 4], "correctAnswerPos": 2,
        "scores": [{"userId": 7, "questionPoints": 3, "score": 9, "rank": 1},
                   {"userId": 102, "questionPoints": 3, "score": 7, "rank": 2},
                   {"userId": 101, "questionPoints": -1, "score": 2, "rank": 5}]})"));
    app.advance(2600);
    (void)board;
}

ZK_SCENE("match-end-win") {
    auto& board = room(app, 4, 6);
    server(app, "startGame");
    Player::me()->setRank(1);
    server(app, "endGame", {{"winnerUserId", ME}});
    app.advance(3000);
    (void)board;
}

ZK_SCENE("match-end-loss") {
    auto& board = room(app, 4, 6);
    server(app, "startGame");
    Player::me()->setRank(4);
    server(app, "endGame", {{"winnerUserId", 101}});
    app.advance(3000);
    (void)board;
}

}  // namespace zolkavra::screens
