// Joins through SFSManager against the local game server: the address request, the
// server list with its fallback ports, the login, the join commands and their failures.
#include <gtest/gtest.h>

#include "app/classes/sfs/LinkFixture.h"
#include "platform/game/LineServer.h"
#include "server/game/LineClient.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using Join = LinkFixture;

TEST_F(Join, AskTheAddressThenLogInAndJoinAPublicRoom) {
    startGameServer();
    // The record carries no server block, so the join has to ask /game/config for the address
    // first.
    SFSManager::join(record(1));
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
    const auto config = server->requests("/game/config");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].formField("modeId").value_or(""), "1");
    const auto commands = log.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], SFSEvent::JOIN_SUCCESS);
    EXPECT_EQ(commands[1], SFSEvent::CREATE_GAME);
    EXPECT_EQ(SFSManager::gameId(), log.last(SFSEvent::CREATE_GAME)["gameId"].get<std::int64_t>());
    EXPECT_TRUE(link().connected());
    // The join is over: none of its time-outs fails it later.
    advance(20000, 500);
    // Those 20 s outlast the waits of about 7 and 10 s that fail a join in the tests below.
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
}

TEST_F(Join, ARefusedFirstPortFallsBackToTheNextAfterAPause) {
    startGameServer();
    const int refused = test::LineServer::closedPort();
    SFSManager::join(record(1, block({refused, game->port()})));
    // Stops in the pause between the two entries: the index has moved on to the second, but no
    // connection exists yet.
    ASSERT_TRUE(until([&] { return link().serverIndex() == 1; }));
    EXPECT_FALSE(link().connected());
    // The record brought its own servers, so no address was requested.
    EXPECT_TRUE(server->requests("/game/config").empty());
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    EXPECT_EQ(link().servers().size(), 2u);
}

TEST_F(Join, APortThatNeverAnswersTimesOutAndTheNextGetsAFreshTime) {
    startGameServer();
    // Backlog 0 with one peer waiting: the next handshake is never answered.
    test::LineServer silent(0);
    LineClient holder(silent.port());
    // port, then altPort2 only: two entries.
    Value b = {{"host", "127.0.0.1"}, {"port", silent.port()}, {"altPort2", game->port()}};
    SFSManager::join(record(1, b));
    ASSERT_TRUE(until([&] { return link().servers().size() == 2; }));
    // The limit for one entry lies between 6900 and 7100 ms: the link is still on the first port
    // here and on the second 200 ms later. That one then joins without a failure, so it did not
    // inherit the time already spent.
    advance(6900);
    EXPECT_EQ(link().serverIndex(), 0u);
    advance(200);
    EXPECT_EQ(link().serverIndex(), 1u);
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
}

TEST_F(Join, EveryEntryRefusedOrSilentFailsWithItsCode) {
    startGameServer();
    // With a single entry there is nothing to fall back to, so the refusal itself ends the join.
    SFSManager::join(record(1, block({test::LineServer::closedPort()})));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_FAILED));
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "CONNECTION_FAILED");

    test::LineServer silent(0);
    LineClient holder(silent.port());
    SFSManager::join(record(1, block({silent.port()})));
    advance(7100);
    // The first failure is still in the log, so only the count shows that a second one came.
    ASSERT_EQ(log.count(SFSEvent::JOIN_FAILED), 2u);
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "CONNECTION_TIMEOUT");
    // A failed join leaves no join data behind.
    EXPECT_TRUE(SFSManager::joinData().is_null());
}

TEST_F(Join, ALoginRefusedByTheServerFailsTheJoin) {
    startGameServer();
    // Another user's id with this key: the server binds the session to the key's user.
    Player::me()->setUserId(Player::me()->userId() + 1000);
    // The user id is changed before the join, so the login goes out with an id that does not
    // belong to the key.
    SFSManager::join(record(1, block({game->port()})));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_FAILED));
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "LOGIN_FAILED");
    EXPECT_FALSE(link().connected());
}

// A server that takes the connection and the login but never places the player.
TEST_F(Join, ALoginOrARoomThatNeverComesTimesOut) {
    startGameServer();
    // The first round leaves the login unanswered, the second answers it but sends no room, so
    // each wait is seen to end with its own code.
    for (const bool answerLogin : {false, true}) {
        test::LineServer fake;
        SFSManager::join(record(1, block({fake.port()})));
        // Waits until bytes from the client have arrived, so the answer below is not sent before
        // the client has spoken.
        ASSERT_TRUE(until([&] {
            fake.accept();
            fake.pump();
            return fake.receivedBytes() > 0;
        }));
        if (answerLogin) fake.send("{\"op\":\"login\",\"success\":true,\"userId\":1}\n");
        advance(7100);
        fake.pump();
        ASSERT_TRUE(log.has(SFSEvent::JOIN_FAILED));
        EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], answerLogin ? "JOIN_TIMEOUT" : "LOGIN_TIMEOUT");
        // Cleared so that the next round cannot take this failure for its own.
        log.events.clear();
    }
}

TEST_F(Join, APrivateRoomThatDoesNotExistIsRefused) {
    startGameServer();
    SFSManager::join({{"modeId", 3}, {"isPrivate", true}, {"gameId", 999}, {"privateId", "NOPE00"},
                      {"sfs", block({game->port()})}});
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_FAILED));
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "GAME_NOT_FOUND");
    EXPECT_TRUE(log.has(SFSEvent::JOIN_ERROR));
    EXPECT_FALSE(log.has(SFSEvent::JOIN_SUCCESS));
}

TEST_F(Join, APrivateRoomIsCreatedThenJoinedByItsCode) {
    startGameServer();
    // No gameId and no privateId: the join asks for a new private room, and the answer brings its
    // code.
    SFSManager::join({{"modeId", 3}, {"isPrivate", true}});
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
    const Value created = log.last(SFSEvent::CREATE_GAME);
    EXPECT_TRUE(created["privateId"].is_string());
    EXPECT_EQ(server->requests("/game/config").back().formField("isPrivate").value_or(""), "true");
}

// The checks run before any request.
TEST_F(Join, TheChecksFailBeforeAnyRequest) {
    startGameServer();
    bool loaded = false;
    // The modes are loaded up front, so the coin check for mode 2 can be decided without waiting
    // for a request.
    PlayerManager::onModesUpdated.addOnce([&] { loaded = true; });
    PlayerManager::loadModes();
    ASSERT_TRUE(until([&] { return loaded; }));
    struct Case {
        std::string pseudo;
        int modeId;
        std::string error;
    };
    // "مه": two letters in four bytes.
    for (const Case& c : {Case{"al", 1, "bad_pseudo"}, Case{"\u0645\u0647", 1, "bad_pseudo"}, Case{"alice", 2, "NO_COIN"}}) {
        log.events.clear();
        // Counted in bytes, the second name would pass for four letters; it has to fail like "al".
        // The third name is valid, so that the join gets as far as the coins.
        Player::me()->setPseudo(c.pseudo);
        if (c.error == "NO_COIN") PlayerManager::setNbCoins(5);
        SFSManager::join(record(c.modeId));
        // Checked with no time advanced: these failures are reported inside join itself.
        ASSERT_TRUE(log.has(SFSEvent::JOIN_FAILED)) << c.error;
        EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], c.error);
        EXPECT_TRUE(server->requests("/game/config").empty());
    }
}

TEST_F(Join, AModeTheModesDoNotHoldEndsWithTheConfigTimeout) {
    startGameServer();
    // No modes are loaded yet, so the join fetches them first, with one request. Mode 7 is not
    // among them, and the join then waits until its time runs out.
    SFSManager::join(record(7));
    ASSERT_TRUE(until([] { return PlayerManager::modes().is_object(); }));
    EXPECT_EQ(server->requests("/game/modes").size(), 1u);
    advance(10100);
    ASSERT_TRUE(log.has(SFSEvent::JOIN_FAILED));
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "CONFIG_TIMEOUT");
}

}  // namespace
