// More of the match page, driven by scripted server messages as the link would deliver
// them: each special question's jingle over the board and its look while it plays (glue,
// bomb, blind, ghost, bad, panic), the ranking between two questions over the board, and
// the phrase picker open with phrases flying while a question is prepared.
#include <array>
#include <string>

#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/SFSManager.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/game/GameMessager.h"
#include "view/game/chat/ChatBox.h"

namespace zolkavra::screens {

namespace {

constexpr int ME = 7;
// The server's times of a question (match.json), so that each step comes when it does.
constexpr double START_DELAY = 8000, DISP_TIME = 3000, TOTAL_TIME = 10000, PANIC_TIME = 6000;
constexpr double JINGLE_AT = 2000;  // after "nextQuestion"

void send(SceneApp& app, const std::string& command, const Value& params = Value::object()) {
    SFSManager::onEvent.dispatch(command, params);
    app.frames(1);
}

const char* nameOf(const SceneApp& app, int i) {
    static const std::array<const char*, 10> en = {"Ava", "Kian", "Nilou", "Arash", "Sara", "Reza", "Yas", "Omid", "Mina", "Leo"};
    static const std::array<const char*, 10> fa = {"آوا", "کیان", "نیلوفر", "آرش", "سارا", "رضا", "یاس", "امید", "مینا", "لئو"};
    return (app.language() == "fa" ? fa : en)[static_cast<std::size_t>(i) % en.size()];
}

// A started match of `players` (the local player last), six seats.
GameBoard& match(SceneApp& app, int players = 6) {
    const bool fa = app.language() == "fa";
    ChatBox::setRandomSource([] { return 0.3; });
    Player::me()->update(Value{{"userId", ME}, {"pseudo", fa ? "من" : "Me"}, {"evol", 6}, {"color", 0x0080FF}}, false);
    Navigation::go("/page/game");
    Value list = Value::array();
    for (int i = 1; i < players; ++i)
        list.push_back({{"userId", 100 + i}, {"pseudo", nameOf(app, i)}, {"evol", 1 + (i * 3) % 11}, {"color", 0}});
    list.push_back({{"userId", ME}, {"pseudo", Player::me()->pseudo()}, {"evol", 6}});
    send(app, "createGame", {{"gameId", 1}, {"modeId", 1}, {"maxPlayers", players}, {"players", list}});
    app.frames(1);
    send(app, "startGame");
    app.advance(1000);
    return *GameBoard::instance();
}

// The question of a special (none for ""), with the server's times; bombs mine zones 2 and 4.
Value question(const SceneApp& app, const std::string& special, int order = 4) {
    const bool fa = app.language() == "fa";
    Value q = {{"questOrder", order},
               {"maxQuestions", 10},
               {"label", fa ? "یک عنکبوت چند پا دارد؟" : "How many legs does a spider have?"},
               {"answers", fa ? Value{"شش", "هشت", "ده", "دوازده"} : Value{"Six", "Eight", "Ten", "Twelve"}},
               {"startDelay", START_DELAY},
               {"dispTime", DISP_TIME},
               {"totalTime", special == "panic" ? PANIC_TIME : TOTAL_TIME},
               {"specialParams", special == "bomb" ? Value::array({2, 4}) : Value::array()}};
    if (!special.empty()) q["special"] = special;
    return q;
}

void checkBanner(SceneApp& app, GameBoard& board) {
    app.checkDirection(board.messager()->clip()->getChild<platform::TextField>("tf"));
}

// The special's jingle halfway through, over the board that prepares the question.
void jingle(SceneApp& app, const std::string& special) {
    match(app);
    send(app, "nextQuestion", question(app, special));
    app.advance(JINGLE_AT + (special == "bomb" ? 2500 : 1500));
}

// The answers open for `openMs`: the local player walks to `mine`, the others spread over
// the zones (`others`, the server's positions list).
GameBoard& answering(SceneApp& app, const std::string& special, int mine, const char* others, double openMs = 1800) {
    auto& board = match(app);
    send(app, "nextQuestion", question(app, special));
    app.advance(START_DELAY + DISP_TIME + 300);
    app.stage().tap(board.answerBox(mine));
    send(app, "updatePositions", Value::parse(others));
    app.advance(openMs);
    return board;
}

constexpr const char* SPREAD = R"([[], ["101"], ["102", "103"], ["104"], ["105"]])";

// The server's verdict on a question where zone 2 was right, the local player on zone 2.
Value verdict() {
    return Value::parse(R"({"wrongAnswerPos": [1, 3, 4], "correctAnswerPos": 2,
        "positions": [[], ["101"], ["102", "103", "7"], ["104"], ["105"]],
        "scores": [{"userId": 7, "questionPoints": 4, "score": 14, "rank": 1},
                   {"userId": 102, "questionPoints": 4, "score": 11, "rank": 2},
                   {"userId": 103, "questionPoints": 3, "score": 9, "rank": 3},
                   {"userId": 104, "questionPoints": 0, "score": 6, "rank": 4},
                   {"userId": 105, "questionPoints": 0, "score": 4, "rank": 5},
                   {"userId": 101, "questionPoints": -1, "score": 2, "rank": 6}]})");
}

}  // namespace

ZK_SCENE("match-special-glu-jingle") { jingle(app, "glu"); }
ZK_SCENE("match-special-bomb-jingle") { jingle(app, "bomb"); }
ZK_SCENE("match-special-blind-jingle") { jingle(app, "blind"); }
ZK_SCENE("match-special-ghost-jingle") { jingle(app, "ghost"); }
ZK_SCENE("match-special-bad-jingle") { jingle(app, "bad"); }
ZK_SCENE("match-special-panic-jingle") { jingle(app, "panic"); }

// Glue: whoever reached a zone is stuck in it; the local player's other zones are locked.
ZK_SCENE("match-special-glu") { answering(app, "glu", 2, SPREAD); }

// Bomb: zones 2 and 4 are mined; the local player and a bot walked into zone 4 and blew up.
ZK_SCENE("match-special-bomb") { answering(app, "bomb", 4, R"([[], ["101"], ["102", "103"], ["104"], ["105"]])", 1200); }

// Blind: the local player sees neither the answers nor the others; the banner's question stays.
ZK_SCENE("match-special-blind") {
    auto& board = answering(app, "blind", 2, SPREAD);
    checkBanner(app, board);
}

// Ghost: the other players are see-through until two seconds before the end.
ZK_SCENE("match-special-ghost") { answering(app, "ghost", 2, SPREAD); }

// Bad: the wrong answers are the good ones; the reveal turns the zones the other way.
ZK_SCENE("match-special-bad") {
    answering(app, "bad", 2, SPREAD);
    app.advance(TOTAL_TIME);
    send(app, "questionTimeout");
    send(app, "endQuestion", verdict());
    app.advance(3200);
}

// Panic: the last two seconds of a short answer time; the players change their minds
// running.
ZK_SCENE("match-special-panic") {
    auto& board = answering(app, "panic", 2, SPREAD, PANIC_TIME - 1700);
    send(app, "updatePositions", Value::parse(R"([[], ["103"], ["105"], ["101", "104"], ["102"]])"));
    app.advance(300);
    (void)board;
}

// The ranking panel over the board between two questions.
ZK_SCENE("match-ranking") {
    auto& board = answering(app, "", 2, SPREAD);
    app.advance(TOTAL_TIME);
    send(app, "questionTimeout");
    send(app, "endQuestion", verdict());
    app.advance(5500 + 1200);
    (void)board;
}

// The phrase picker open while the next question gets ready, the others' phrases and an
// emote over their heads, the local player's own phrase just sent.
ZK_SCENE("match-chat-phrases") {
    auto& board = match(app);
    send(app, "nextQuestion", question(app, ""));
    app.advance(3200);
    if (auto btn = board.child("btnChat")) app.stage().tap(btn);
    app.advance(300);
    send(app, "onMessage", {{"sender", 101}, {"message", "[chat.good_luck]"}});
    send(app, "onMessage", {{"sender", 103}, {"message", "[chat.i_will_win]"}});
    send(app, "onMessage", {{"sender", 104}, {"message", "[happy]"}});
    board.onChatPhrase("chat.too_fast");
    app.advance(700);
    checkBanner(app, board);
}

}  // namespace zolkavra::screens
