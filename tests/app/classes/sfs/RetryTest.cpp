// The link's retries and its guard against stale steps: USER_ALREADY_CONNECTED once and
// twice, an address answer or a retry of an earlier join that comes after a newer join,
// and the pings.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/classes/sfs/LinkFixture.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/Log.h"
#include "platform/game/LineServer.h"
#include "server/game/LineClient.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

class Retry : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        if (HasFatalFailure()) return;
        startGameServer();
        bool loaded = false;
        PlayerManager::onModesUpdated.addOnce([&] { loaded = true; });
        PlayerManager::loadModes();
        ASSERT_TRUE(until([&] { return loaded; }));
    }

    // Another connection of the local player, holding a seat in a chaos room.
    std::unique_ptr<LineClient> holder() {
        auto c = std::make_unique<LineClient>(game->port());
        c->send(LineClient::login(Player::me()->userId(), "alice", *AuthManager::authKey()));
        EXPECT_TRUE(c->waitForOp("login"));
        c->ext("join", {{"modeId", 2}});
        EXPECT_TRUE(c->waitFor("createGame"));
        return c;
    }
};

TEST_F(Retry, UserAlreadyConnectedTwiceFailsTheJoin) {
    auto live = holder();
    SFSManager::join(record(2, block({game->port()})));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_ERROR));
    EXPECT_TRUE(SFSManager::joinData()["loginTry"].get<bool>());
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_FAILED));
    EXPECT_EQ(log.count(SFSEvent::JOIN_ERROR), 2u);
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "USER_ALREADY_CONNECTED");
    EXPECT_FALSE(link().connected());
}

TEST_F(Retry, UserAlreadyConnectedOnceRetriesAfterAPauseAndGetsIn) {
    // The older connection goes away between the refusal and the retry (the server closes
    // a stale one the same way): the retry gets in.
    auto older = holder();
    SFSManager::join(record(2, block({game->port()})));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_ERROR));
    older->close();
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS)) << ::testing::PrintToString(log.commands());
    EXPECT_EQ(log.count(SFSEvent::JOIN_ERROR), 1u);
    EXPECT_EQ(log.commands().front(), SFSEvent::JOIN_ERROR);
    EXPECT_TRUE(SFSManager::joinData()["loginTry"].get<bool>());
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
}

TEST_F(Retry, TheAddressAnswerOfAnEarlierJoinIsIgnored) {
    test::LineServer decoy;
    server->routes().post("/game/config", [&](const server::ServerRequest&) {
        return server::ServerAnswer::json({{"sfs", {{"host", "127.0.0.1"}, {"port", decoy.port()}}}});
    });
    SFSManager::join(record(1));
    const std::uint64_t first = link().generation();
    SFSManager::join(record(1, block({game->port()})));
    EXPECT_GT(link().generation(), first);
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    ASSERT_TRUE(until([] { return CallManager::runningCalls() == 0 && CallManager::queueLength() == 0; }));
    advance(500, 10);
    EXPECT_FALSE(decoy.accept());
    EXPECT_TRUE(link().connected());
    EXPECT_EQ(link().servers().size(), 1u);
    EXPECT_EQ(link().servers()[0].port, game->port());
}

TEST_F(Retry, AConnectionOfAnEarlierJoinStillUnderWayIsNotUsedForANewerOne) {
    test::LineServer decoy;
    server->routes().post("/game/config", [&](const server::ServerRequest&) {
        return server::ServerAnswer::json({{"sfs", {{"host", "127.0.0.1"}, {"port", decoy.port()}}}});
    });
    // The first join's connection is on its way when the second join starts.
    SFSManager::join(record(1, block({game->port()})));
    SFSManager::join(record(1));
    std::optional<std::string> first;
    ASSERT_TRUE(until([&] {
        decoy.accept();
        decoy.pump();
        return (first = decoy.line()).has_value();
    }));
    EXPECT_NE(first->find("\"op\":\"login\""), std::string::npos);
    EXPECT_EQ(link().servers()[0].port, decoy.port());
    EXPECT_FALSE(log.has(SFSEvent::JOIN_SUCCESS));
}

TEST_F(Retry, ARetryOfAnEarlierJoinNeverConnectsForANewerOne) {
    test::LineServer decoy;
    SFSManager::join(record(1, block({test::LineServer::closedPort(), decoy.port()})));
    // Refused: the second entry is due 200 ms later; a new join comes first.
    ASSERT_TRUE(until([&] { return link().serverIndex() == 1; }));
    SFSManager::join(record(1, block({game->port()})));
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    advance(1000, 10);
    EXPECT_FALSE(decoy.accept());
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
}

TEST_F(Retry, PingsGoAfterQuietSpellsOfAStartedMatchAndThePongComesBack) {
    Config::setValue("sfs.ping.delay", "40");
    Config::setValue("sfs.ping.timeout", "2000");
    SFSManager::join(record(1, block({game->port()})));
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
    advance(200, 20);
    ASSERT_TRUE(untilEvent(SFSEvent::START_GAME));
    ASSERT_TRUE(untilEvent(SFSEvent::PONG, 2));
    // No ping before the match starts: every pong comes after "startGame" (a slow build
    // may see the quick match start within the wait above).
    const auto commands = log.commands();
    const auto start = std::find(commands.begin(), commands.end(), SFSEvent::START_GAME);
    EXPECT_EQ(std::find(commands.begin(), start, SFSEvent::PONG), start);
    EXPECT_TRUE(log.last(SFSEvent::PONG)["time"].is_number());
    EXPECT_FALSE(logged("ping_timeout"));
}

// A server that starts a match, then says nothing and answers no ping.
TEST_F(Retry, APingWithoutAPongShowsItsToastOnly) {
    Config::setValue("sfs.ping.delay", "5000");
    Config::setValue("sfs.ping.timeout", "3000");
    test::LineServer fake;
    SFSManager::join(record(1, block({fake.port()})));
    auto line = [&]() -> std::optional<std::string> {
        std::optional<std::string> l;
        until([&] {
            fake.accept();
            fake.pump();
            return (l = fake.line()).has_value();
        });
        return l;
    };
    ASSERT_TRUE(line());  // the login
    fake.send("{\"op\":\"login\",\"success\":true,\"userId\":1}\n");
    ASSERT_TRUE(line());  // the join
    fake.send("{\"op\":\"roomJoined\",\"room\":{\"id\":1,\"name\":\"panic-1\"}}\n"
              "{\"op\":\"ext\",\"form\":\"json\",\"data\":{\"_cmd\":\"createGame\",\"params\":{\"gameId\":5}}}\n"
              "{\"op\":\"ext\",\"form\":\"json\",\"data\":{\"_cmd\":\"startGame\"}}\n");
    ASSERT_TRUE(untilEvent(SFSEvent::START_GAME));
    advance(4900);
    fake.pump();
    EXPECT_FALSE(fake.line());
    advance(200);
    fake.pump();
    const auto ping = fake.line();
    ASSERT_TRUE(ping);
    EXPECT_NE(ping->find("\"cmd\":\"ping\""), std::string::npos);
    EXPECT_FALSE(logged("ping_timeout"));
    advance(3100);
    EXPECT_TRUE(logged("ping_timeout"));
    EXPECT_TRUE(link().connected());
    EXPECT_FALSE(log.has(SFSEvent::ON_ERROR));
}

}  // namespace
