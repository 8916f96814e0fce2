// The match page from its route to the start of the match: the game record on its own
// frame, the waiting room, arrivals and departures, the countdown, the host, messages out
// of order or for players nobody knows.
#include <gtest/gtest.h>

#include "app/view/game/GameBoardFixture.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/TextUtil.h"
#include "platform/text/TextField.h"
#include "view/game/GameMessager.h"
#include "view/game/chat/ChatBox.h"
#include "view/game/chat/ChatBoxTextual.h"
#include "view/game/MatchPositions.h"
#include "view/game/RoomCountdown.h"
#include "view/fx/ErrorFX.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

using Room = MatchApp;

std::optional<platform::Point> slotOf(const std::shared_ptr<PlayerAvatar>& a) { return a ? a->defaultPosition() : std::nullopt; }

bool at(const std::shared_ptr<PlayerAvatar>& a, platform::Point p) {
    auto slot = slotOf(a);
    return slot && slot->x == p.x && slot->y == p.y;
}

}  // namespace

TEST_F(Room, TheGameRecordTakesItsFrameAndWhatCameWithItWaitsBehindIt) {
    EXPECT_EQ(board->pageName(), "game");
    EXPECT_FALSE(board->visible());
    EXPECT_TRUE(Layer::getLayer("game_fx"));
    server("createGame", {{"gameId", 5}, {"modeId", 2}, {"maxPlayers", 6}, {"players", {player(1), player(ME), player(2), player(3)}}});
    server("playerJoin", player(4));
    server("startChrono", 600);
    // Nothing reaches a board without its game data.
    EXPECT_FALSE(board->gamePhase());
    EXPECT_EQ(board->avatars().size(), 0u);
    frame();
    EXPECT_TRUE(board->visible());
    EXPECT_EQ(board->gamePhase(), GameBoard::PHASE_WAIT);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_CREATED);
    ASSERT_EQ(board->avatars().size(), 5u);
    EXPECT_EQ(board->roomChrono().shown(), 1);

    // The others stand at once in slots 0 to 2; the local player comes in from the edge to
    // slot 3, and the later arrival to slot 4; the local player stays drawn on top.
    EXPECT_TRUE(at(avatar(1), MatchPositions::waitingSlot(0, 6)));
    EXPECT_TRUE(at(avatar(3), MatchPositions::waitingSlot(2, 6)));
    EXPECT_TRUE(at(avatar(ME), MatchPositions::waitingSlot(3, 6)));
    EXPECT_TRUE(at(avatar(4), MatchPositions::waitingSlot(4, 6)));
    EXPECT_EQ(avatar(1)->currentAnim(), "wait");
    EXPECT_EQ(board->myAvatar(), avatar(ME));
    EXPECT_EQ(board->myAvatar()->player(), Player::me());
    auto holder = board->myAvatar()->parent();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->getChildAt(holder->numChildren() - 1), board->myAvatar());

    // A second arrival of a present player changes nothing.
    server("playerJoin", player(4));
    EXPECT_EQ(board->avatars().size(), 5u);
}

TEST_F(Room, TheMissingPlayersBanner) {
    struct Case {
        int minPlayers, maxPlayers, players;
        int missing;  // 0: no text
    };
    for (const Case& c : {Case{0, 6, 4, 2}, Case{5, 6, 4, 1}, Case{3, 6, 4, 0}, Case{0, 4, 4, 0}}) {
        SCOPED_TRACE(std::to_string(c.minPlayers) + "/" + std::to_string(c.maxPlayers));
        std::vector<int> ids;
        for (int i = 1; i <= c.players; ++i) ids.push_back(i);
        createGame(ids, c.maxPlayers, c.minPlayers);
        const std::string want =
            c.missing ? TextUtil::translate("game.messages.missing_players", Value::array({c.missing})) : "";
        EXPECT_EQ(board->messager()->shownText(), want);
    }
}

TEST_F(Room, ABigRoomStandsOnTwoRowsAndADepartureMovesTheOthersUp) {
    std::vector<int> ids;
    for (int i = 21; i <= 31; ++i) ids.push_back(i);
    createGame(ids, 12);
    EXPECT_TRUE(at(avatar(31), platform::Point{20, 35}));

    server("playerLeft", {{"userId", 22}});
    EXPECT_FALSE(avatar(22));
    EXPECT_EQ(board->avatars().size(), 10u);
    EXPECT_TRUE(at(avatar(23), MatchPositions::waitingSlot(1, 12)));
    EXPECT_TRUE(at(avatar(31), MatchPositions::waitingSlot(9, 12)));

    // During the match a departure moves nobody.
    startGame();
    const auto before = slotOf(avatar(31));
    server("playerLeft", {{"userId", "23"}});
    EXPECT_FALSE(avatar(23));
    EXPECT_TRUE(at(avatar(31), *before));
    // Nobody joins a started match on screen.
    server("playerJoin", player(40));
    EXPECT_FALSE(avatar(40));
}

TEST_F(Room, MessagesOutOfOrderOrForUnknownPlayersAreIgnored) {
    // Before the game record: nothing to show them on.
    for (const char* c : {"nextQuestion", "displayQuestion", "endQuestion", "updatePositions", "playerLeft", "endGame",
                          "reward", "startGame", "onMessage", "setMasterStatus"})
        server(c, Value::parse(R"({"userId": 1, "positions": [["1"]], "sender": 1, "message": "x"})"));
    frame();
    EXPECT_FALSE(board->gamePhase());
    EXPECT_FALSE(board->visible());

    createGame({1, ME});
    server("playerLeft", {{"userId", 404}});
    server("playerLeft", {{"userId", {1, 2}}});
    server("playerLeft", nullptr);
    server("onMessage", {{"sender", 404}, {"message", "[happy]"}});
    server("onMessage", {{"sender", 1}, {"message", 3}});
    server("setMasterStatus", {{"level", "x"}, {"userId", nullptr}});
    server("updatePositions", Value::parse(R"([["404", "1"], ["7", {"a":1}], 5, ["1"], [], [], ["1"], ["9"]])"));
    server("displayQuestion");
    server("endQuestion", {{"wrongAnswerPos", {9}}});
    server("playerJoin", {{"pseudo", "nobody"}});
    server("playerJoin", "not a record");
    server("createGame", "not a record");
    run(10000);
    EXPECT_EQ(board->avatars().size(), 2u);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_CREATED);
    // The server's list put player 1 on zone 3 last.
    EXPECT_EQ(avatar(1)->player()->answerId(), 3);
    EXPECT_TRUE(logged("[GameBoard::playerLeft] unknown player|404"));
}

TEST_F(Room, TheHostAndTheStartOfTheMatch) {
    server("createGame", {{"gameId", 5}, {"modeId", 3}, {"maxPlayers", 6}, {"privateId", "AB12"}, {"willStartTime", 10000},
                          {"players", {player(1), player(ME)}}});
    frame();
    server("setMasterStatus", {{"level", 1}, {"userId", ME}});
    EXPECT_EQ(Player::me()->status(), std::optional<std::string>(Player::STATUS_FIRST));
    EXPECT_FALSE(avatar(1)->player()->status());
    run(2000);
    EXPECT_EQ(board->roomChrono().shown(), 8);

    startGame();
    EXPECT_EQ(board->gamePhase(), GameBoard::PHASE_GAME);
    EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_STARTED);
    EXPECT_EQ(board->nbPlayers(), 2);
    EXPECT_FALSE(Player::me()->status());
    EXPECT_EQ(board->roomChrono().timerId(), 0u);
    EXPECT_FALSE(board->roomChrono().clip()->parent());
    EXPECT_EQ(board->messager()->shownText(), TextUtil::translate("game.messages.starting_game"));
}

TEST_F(Room, EmotesShowAtOnceAndAreSentUnderTheCooldown) {
    createGame({1, ME});
    board->sendEmote("[happy]");
    run(500);
    board->sendEmote("[angry]");
    std::vector<std::string> chats;
    for (const auto& [c, p] : sent)
        if (c == "chat") chats.push_back(p["text"]);
    EXPECT_EQ(chats, std::vector<std::string>{"[happy]"});
    run(1000);
    board->onChatPhrase("chat.hello");
    EXPECT_EQ(sent.back().second["text"], "chat.hello");
    board->onChatText("see you");
    EXPECT_EQ(sent.back().second["text"], "#see you");
}

TEST_F(Room, ServerErrorsLeaveAtOnceAndOnlyARealOneIsShown) {
    for (const char* error : {"EXIT", "ROOM_CLOSED"}) {
        SCOPED_TRACE(error);
        Navigation::go("/page/game");
        board = GameBoard::instance();
        createGame({1, ME});
        startGame();
        server("onError", {{"error", error}, {"message", "bye"}});
        EXPECT_EQ(board->gameStatus(), GameBoard::STATUS_EXITING);
        EXPECT_EQ(board->gamePhase(), GameBoard::PHASE_END);
        EXPECT_EQ(ErrorFX::current() != nullptr, std::string(error) != "EXIT");
        // The link is gone: no wait for rewards.
        const auto& steps = board->exitSequence().steps();
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "waitReward"), 0);
        ASSERT_TRUE(waitFor([&] { return steps.back() == "home"; }));
        ErrorFX::hide();
        run(4000);
    }
}

TEST_F(Room, TheChatButtonsAndWhatOthersSay) {
    createGame({1, ME});
    ASSERT_TRUE(board->chatbox());
    EXPECT_FALSE(board->chatbox()->visible());
    ASSERT_TRUE(stage->tap(board->child("btnChat")));
    run(100);
    EXPECT_TRUE(board->chatbox()->visible());
    // A phrase shows at once and goes as its key.
    board->chatbox()->onChat.dispatch("chat.good_luck");
    EXPECT_EQ(sent.back().first, "chat");
    EXPECT_EQ(sent.back().second["text"], "chat.good_luck");
    // Hiding the row hides the picker with it.
    board->setChatVisibility(false);
    EXPECT_FALSE(board->chatbox()->visible());
    EXPECT_FALSE(board->child("btnHappy")->visible());
    // Free text from another player while the text chat is hidden: no line.
    server("onMessage", {{"sender", 1}, {"message", "#<b>hi</b>"}});
    EXPECT_FALSE(board->chatboxText()->visible());
}
