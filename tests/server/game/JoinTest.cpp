/*
 * Follows a "join" through a running server: the room messages, the price in tokens or coins, the
 * refusals, and the commands that need a trusted player. The first test lets bots fill the room
 * until the match starts; the others start the server with noBots, so that a room holds just the
 * players the test puts there. The client's waits share one cursor that only moves forward: a wait
 * for a later message passes over the earlier ones for good. The waits on one client therefore
 * have to stand in the order in which its messages arrive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/Lobby.h"
#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

class Join : public testing::GameFixture {};

// Bots come only when the tests ask for them.
void noBots(game::MatchData& d) {
    testing::GameFixture::quick(d);
    // Set after quick so that this value stands whatever quick chose. Ten minutes is far beyond
    // the 10 seconds a wait lasts by default.
    d.botFillMs = 600000;
}

TEST_F(Join, TakesThePriceAndFillsTheRoomWithBotsUntilItStarts) {
    startGame();
    Player alice = player("alice");
    ASSERT_EQ(tokensOf(alice.session), 3);
    alice->ext("join", {{"modeId", 1}});

    const auto joined = alice->waitForOp("roomJoined");
    ASSERT_TRUE(joined);
    const auto created = alice->waitFor("createGame");
    ASSERT_TRUE(created);
    EXPECT_EQ((*joined)["room"]["id"], (*created)["gameId"]);
    EXPECT_EQ((*created)["modeId"], 1);
    EXPECT_EQ((*created)["maxPlayers"], 6);
    EXPECT_EQ((*created)["minPlayers"], 0);
    EXPECT_EQ((*created)["modeLbl"], "panic");
    EXPECT_FALSE(created->contains("privateId"));
    // The joiner is already in the list of her own createGame. Those who come later are announced
    // by playerJoin.
    ASSERT_EQ((*created)["players"].size(), 1u);
    const Json me = (*created)["players"][0];
    EXPECT_EQ(me["userId"], alice.session.userId);
    EXPECT_EQ(me["pseudo"], "alice");
    EXPECT_EQ(me["avatar"], "255|");
    // Mode 1 costs one token, 3 - 1 = 2, and it is already gone while the room is still waiting.
    EXPECT_EQ(tokensOf(alice.session), 2);

    std::set<std::string> names;
    // Alice and five bots make the six of maxPlayers.
    for (int bot = 0; bot < 5; ++bot) {
        const auto joinedBot = alice->waitFor("playerJoin");
        ASSERT_TRUE(joinedBot) << "bot " << bot;
        EXPECT_GE((*joinedBot)["userId"].get<long long>(), game::Lobby::FIRST_BOT_ID);
        names.insert((*joinedBot)["pseudo"].get<std::string>());
        EXPECT_TRUE((*joinedBot)["avatar"].is_string());
    }
    // The set drops repeats, so a size of 5 needs five different names.
    EXPECT_EQ(names.size(), 5u) << "every bot has a name of its own";
    EXPECT_FALSE(names.contains(""));
    const auto chrono = alice->waitFor("startChrono");
    ASSERT_TRUE(chrono);
    // The params of this command are a bare number, not an object.
    EXPECT_EQ(*chrono, 150);
    EXPECT_TRUE(alice->waitFor("startGame"));
}

TEST_F(Join, PlayersOfOneModeShareARoomAndALeaverInTheWaitingRoomGetsThePriceBack) {
    startGame(noBots);
    Player alice = player("alice");
    Player bob = player("bob");
    const long long bobsCoins = coinsOf(bob.session);
    alice->ext("join", {{"modeId", 2}});
    const auto first = alice->waitFor("createGame");
    bob->ext("join", {{"modeId", 2}});
    const auto second = bob->waitFor("createGame");
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["gameId"], (*second)["gameId"]);
    EXPECT_EQ((*second)["maxPlayers"], 20);
    // The list follows the order of arrival, so alice has to have her createGame before bob joins.
    ASSERT_EQ((*second)["players"].size(), 2u);
    EXPECT_EQ((*second)["players"][0]["userId"], alice.session.userId);
    EXPECT_EQ((*second)["players"][1]["userId"], bob.session.userId);
    const auto arrival = alice->waitFor("playerJoin");
    ASSERT_TRUE(arrival);
    EXPECT_EQ((*arrival)["pseudo"], "bob");
    EXPECT_EQ(coinsOf(bob.session), bobsCoins - 20);

    bob->ext("quit");
    // Waiting for alice to hear of the departure makes sure that the quit has been handled before
    // bob's coins are read.
    EXPECT_EQ(alice->waitFor("playerLeft"), Json({{"userId", bob.session.userId}}));
    EXPECT_EQ(coinsOf(bob.session), bobsCoins);
}

TEST_F(Join, RefusesWhatThePlayerCannotPayOrAModeWithoutPublicRooms) {
    startGame(noBots);
    Player alice = player("alice");
    ASSERT_FALSE(server().players().takeTokens(alice.session.userId, 3));
    // One coin short of the 20 that mode 2 costs.
    setCoinsOf(alice.session, 19);
    // A mode id sent as text is read like the number: "2" gets NO_COIN, as 2 does, and not
    // UNKNOWN_MODE.
    const struct {
        Json params;
        const char* error;
    } cases[] = {
        {{{"modeId", 1}}, "NO_TOKEN"},
        {{{"modeId", 2}}, "NO_COIN"},
        {{{"modeId", "2"}}, "NO_COIN"},
        {{{"modeId", 3}}, "UNKNOWN_MODE"},
        {{{"modeId", 9}}, "UNKNOWN_MODE"},
        {Json::object(), "UNKNOWN_MODE"},
    };
    // All cases go through one connection, so they also show that a refused join leaves it open
    // and logged in.
    for (const auto& c : cases) {
        alice->ext("join", c.params);
        const auto refused = alice->waitFor("joinError");
        ASSERT_TRUE(refused) << c.params.dump();
        EXPECT_EQ((*refused)["error"], c.error) << c.params.dump();
    }
    EXPECT_EQ(game().rooms(), 0u);
    EXPECT_EQ(coinsOf(alice.session), 19);
    EXPECT_EQ(tokensOf(alice.session), 0);
}

TEST_F(Join, AClosedModeJoinsOnlyForAnAdministratorWhoForcesIt) {
    GameData data = server().players().data();
    // This changes a copy. The mode is closed only once setData has put the copy back, which
    // happens before the server starts.
    data.modes["1"]["status"] = "CLOSED";
    server().players().setData(data);
    startGame(noBots);
    Player alice = player("alice");
    alice->ext("join", {{"modeId", 1}, {"forceFlg", "Y"}});
    EXPECT_EQ(alice->waitFor("joinError").value_or(Json())["error"], "MODE_CLOSED");
    // The trust counts at once on the open connection, without a new login. The two joins after it
    // show that trust without the force flag is still not enough.
    trust(alice.session);
    alice->ext("join", {{"modeId", 1}, {"forceFlg", "N"}});
    EXPECT_EQ(alice->waitFor("joinError").value_or(Json())["error"], "MODE_CLOSED");
    alice->ext("join", {{"modeId", 1}, {"forceFlg", "Y"}});
    EXPECT_TRUE(alice->waitFor("createGame"));
}

TEST_F(Join, ATesterStartsAPublicRoomAndAddsBots) {
    startGame(noBots);
    Player tess = player("tess");
    Player bob = player("bob");
    trust(tess.session);
    // Tess first, so that bob hears no arrival of hers.
    tess->ext("join", {{"modeId", 1}});
    ASSERT_TRUE(tess->waitFor("createGame"));
    bob->ext("join", {{"modeId", 1}});
    ASSERT_TRUE(bob->waitFor("createGame"));
    bob->ext("addBot");  // not a tester: nothing
    // The ignored addBot gives no answer to wait for. The pong, asked for after it on the same
    // connection, shows that the server has got past it.
    bob->ext("ping", {{"time", 1}});
    ASSERT_TRUE(bob->waitFor("pong"));
    // commands() lists everything received, including messages the waits have passed over, so a
    // playerJoin that came before the pong would be counted.
    const auto joins = bob->commands();
    EXPECT_EQ(std::count(joins.begin(), joins.end(), "playerJoin"), 0);
    tess->ext("addBot");
    const auto bot = bob->waitFor("playerJoin");
    ASSERT_TRUE(bot);
    EXPECT_GE((*bot)["userId"].get<long long>(), game::Lobby::FIRST_BOT_ID);
    // Only three of the six seats are taken, so the start comes from this command and not from a
    // full room.
    tess->ext("forceStartGame");
    EXPECT_TRUE(bob->waitFor("startChrono"));
    EXPECT_TRUE(bob->waitFor("startGame"));
}

}  // namespace
}  // namespace zolkavra::server
