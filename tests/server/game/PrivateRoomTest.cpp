/*
 * Drives a game server through line clients to pin down private rooms: who may enter with a code,
 * who may start the match, what a seat costs and how chat is passed on. The fixture creates the
 * room first, so a test body begins with the host seated and the guest still outside. Commands
 * that should have no effect are proved by order: a later message, a pong or a chat line, is
 * awaited, and what came before it is then checked. Successive waits for one command give
 * successive messages, so they follow the order of sending.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/Lobby.h"
#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

// A private room: its host, a guest who comes by the code, and someone else.
class PrivateRoom : public testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        startGame();
        host = player("hannah");
        guest = player("gus");
        host->ext("createPrivate", {{"modeId", 3}, {"isPrivate", true}});
        const auto created = host->waitFor("createGame");
        // If no createGame comes, this fatal failure makes gtest skip the test body, so a body
        // that runs can rely on `room` and `code`.
        ASSERT_TRUE(created);
        room = *created;
        code = room["privateId"];
    }

    Json checkCode(const std::string& text, const Session& session) {
        return call("/game/checkPrivateCode", {{"privateId", text}}, session.key);
    }

    // Every command that reaches `p` is answered before the pong of this ping.
    void settle(Player& p) {
        p->ext("ping", {{"time", 7}});
        ASSERT_TRUE(p->waitFor("pong"));
    }

    Player host;
    Player guest;
    Json room;
    std::string code;
};

TEST_F(PrivateRoom, IsJoinedByItsCodeAndStartedByItsHost) {
    EXPECT_EQ(room["modeId"], 3);
    EXPECT_EQ(room["minPlayers"], 2);
    EXPECT_EQ(room["maxPlayers"], 10);
    EXPECT_EQ(code.size(), 6u);
    // The level follows the number of seats taken: 1 for the host alone here, 2 once the guest is
    // in, 3 with the bot. The userId stays the host's throughout.
    EXPECT_EQ(host->waitFor("setMasterStatus"), Json({{"level", 1}, {"userId", host.session.userId}}));
    EXPECT_EQ(tokensOf(host.session), 2);

    // The app upper-cases the code it is given; the server does the same.
    std::string lower = code;
    // std::tolower is undefined for a negative char, hence the unsigned parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const Json record = checkCode(lower, guest.session);
    EXPECT_EQ(record, Json({{"success", true}, {"modeId", 3}, {"isPrivate", true}, {"gameId", room["gameId"]}, {"privateId", code}}));
    EXPECT_EQ(checkCode("NOPE42", guest.session)["success"], false);

    Player olga = player("olga");
    olga->ext("joinPrivate", {{"modeId", 3}, {"isPrivate", true}, {"gameId", room["gameId"]}});
    // value_or turns a missing reply into a null Json, whose "error" equals no string, so the
    // check fails instead of reading an empty optional.
    EXPECT_EQ(olga->waitFor("joinError").value_or(Json())["error"], "GAME_NOT_FOUND") << "an id alone lets nobody in";

    guest->ext("joinPrivate", record);  // the whole answer is the join record
    const auto joined = guest->waitFor("createGame");
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)["privateId"], code);
    ASSERT_EQ((*joined)["players"].size(), 2u);
    EXPECT_EQ(guest->waitFor("setMasterStatus"), Json({{"level", 2}, {"userId", host.session.userId}}));
    EXPECT_EQ(host->waitFor("playerJoin").value_or(Json())["userId"], guest.session.userId);
    EXPECT_EQ(host->waitFor("setMasterStatus"), Json({{"level", 2}, {"userId", host.session.userId}}));
    EXPECT_EQ(tokensOf(guest.session), 2);

    // Only the host starts the match or brings bots.
    guest->ext("forceStartGame");
    guest->ext("addBot");
    // The pong shows that both commands were handled, so the zero counts below mean they had no
    // effect, not that they were still on their way.
    settle(guest);
    host->ext("addBot");
    const auto bot = host->waitFor("playerJoin");
    ASSERT_TRUE(bot);
    EXPECT_GE((*bot)["userId"].get<long long>(), game::Lobby::FIRST_BOT_ID);
    EXPECT_EQ(host->waitFor("setMasterStatus"), Json({{"level", 3}, {"userId", host.session.userId}}));
    const auto seen = guest->commands();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "startChrono"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "playerJoin"), 0) << "the guest's own addBot did nothing";

    host->ext("forceStartGame");
    EXPECT_TRUE(guest->waitFor("startChrono"));
    EXPECT_TRUE(guest->waitFor("startGame"));
    EXPECT_TRUE(host->waitFor("startGame"));
    EXPECT_EQ(checkCode(code, olga.session)["success"], false) << "a started room takes nobody";
    olga->ext("joinPrivate", record);
    EXPECT_EQ(olga->waitFor("joinError").value_or(Json())["error"], "GAME_STARTED");
    EXPECT_EQ(tokensOf(olga.session), 3);
}

TEST_F(PrivateRoom, AHostAloneCannotStartAndALeavingHostHandsOver) {
    host->ext("forceStartGame");
    settle(host);
    const auto alone = host->commands();
    EXPECT_EQ(std::count(alone.begin(), alone.end(), "startChrono"), 0);

    guest->ext("joinPrivate", {{"privateId", code}});
    ASSERT_TRUE(guest->waitFor("createGame"));
    host->close();
    EXPECT_EQ(guest->waitFor("playerLeft"), Json({{"userId", host.session.userId}}));
    // The guest's own join already brought a setMasterStatus naming the host, so waiting by
    // command alone could stop at that one; the predicate passes over it to the one that names the
    // guest.
    EXPECT_EQ(guest->waitFor([&](const Json& m) {
        return LineClient::command(m) == "setMasterStatus" && LineClient::params(m)["userId"] == guest.session.userId;
    }).has_value(), true);
    EXPECT_EQ(tokensOf(host.session), 3) << "a player who leaves the waiting room gets the price back";
}

TEST_F(PrivateRoom, ACommandActsOnlyForItsOwnConnectionsPlayer) {
    guest->ext("joinPrivate", {{"privateId", code}});
    ASSERT_TRUE(guest->waitFor("createGame"));
    // Whatever names another player, a command is its sender's.
    guest->ext("chat", {{"text", "[angry]"}, {"sender", host.session.userId}, {"userId", host.session.userId}});
    EXPECT_EQ(host->waitFor("onMessage"), Json({{"sender", guest.session.userId}, {"message", "[angry]"}}));
    guest->ext("quit", {{"userId", host.session.userId}});
    EXPECT_EQ(host->waitFor("playerLeft"), Json({{"userId", guest.session.userId}}));
    // A second connection of the host's own user holds no seat: its commands reach no room.
    LineClient other(game().port());
    other.send(LineClient::login(host.session.userId, "hannah", host.session.key));
    ASSERT_TRUE(other.waitForOp("login"));
    other.ext("quit");
    other.ext("chat", {{"text", "[shame]"}});
    other.ext("ping", {{"time", 1}});
    ASSERT_TRUE(other.waitFor("pong"));
    // The host's next onMessage must be this line: had the second connection's [shame] been
    // relayed it would have come first, and had its quit counted for the host, no seat would be
    // left to speak from.
    host->ext("chat", {{"text", "[happy]"}});
    EXPECT_EQ(host->waitFor("onMessage"), Json({{"sender", host.session.userId}, {"message", "[happy]"}}));
}

TEST_F(PrivateRoom, ChatIsRelayedToTheRoomAndFreeTextIsCutAndCleaned) {
    guest->ext("joinPrivate", {{"privateId", code}});
    ASSERT_TRUE(guest->waitFor("createGame"));
    const int gus = guest.session.userId;
    const std::string longText = "#hello\nworld <b>" + std::string(200, 'y');
    for (const char* text : {"[happy]", "<b>hi</b>", "[dance]", "chat.Good-Luck", "#", "#  \n ", "chat.good_luck"}) {
        guest->ext("chat", {{"text", text}});
    }
    guest->ext("chat", {{"text", longText}});
    guest->ext("chat", {{"text", 12}});
    std::vector<std::string> relayed;
    for (int i = 0; i < 3; ++i) {
        const auto message = host->waitFor("onMessage");
        ASSERT_TRUE(message);
        EXPECT_EQ((*message)["sender"], gus);
        relayed.push_back((*message)["message"]);
    }
    // The limit of 120 counts what follows the #: "hello world <b>" is 15 characters, so 105 of
    // the 200 y remain, 121 characters with the #. The line break has become a space and the
    // markup is passed on as it stands.
    const std::string cut = "#hello world <b>" + std::string(120 - 15, 'y');
    EXPECT_EQ(relayed, (std::vector<std::string>{"[happy]", "chat.good_luck", cut}));
    // The sender gets its own line back: the app shows its free text from there.
    ASSERT_TRUE(guest->waitFor("onMessage"));

    // Five lines in five seconds; more are dropped, the connection stays.
    for (int i = 0; i < 4; ++i) guest->ext("chat", {{"text", "[bravo]"}});
    // The guest's lines must be handled before the host speaks, because the host's own line marks
    // the end of what the loop below collects.
    settle(guest);
    host->ext("chat", {{"text", "[shame]"}});
    std::vector<std::string> next;
    for (;;) {
        const auto message = host->waitFor("onMessage");
        ASSERT_TRUE(message);
        if ((*message)["sender"] == host.session.userId) break;
        next.push_back((*message)["message"]);
    }
    // Three lines were relayed before, so two of these four fit into the five. The six refused
    // lines did not use up the allowance, and the host's line does not count against the guest's.
    EXPECT_EQ(next, (std::vector<std::string>{"[bravo]", "[bravo]"}));
}

}  // namespace
}  // namespace zolkavra::server
