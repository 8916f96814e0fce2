// The link in tester mode, and what it does without a connection.
#include <gtest/gtest.h>

#include "app/classes/sfs/LinkFixture.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/game/LineServer.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using Tester = LinkFixture;

// The same join is tried twice. Untrusted, it stops at the mode's CLOSED status; trusted, it goes
// through to a scripted line server, where the raw login and join lines can be read.
TEST_F(Tester, AClosedModeJoinsAndTheAddressRequestAndTheJoinCarryForceFlg) {
    startGameServer();
    test::LineServer fake;
    // This answer points the link at the scripted server's port, so the address request has to
    // come before the connection.
    server->routes().post("/game/config", [&](const server::ServerRequest&) {
        return server::ServerAnswer::json({{"sfs", {{"host", "127.0.0.1"}, {"port", fake.port()}}}});
    });
    server->routes().post("/game/modes", [](const server::ServerRequest&) {
        return server::ServerAnswer::json(
            {{"1", {{"id", 1}, {"name", "panic"}, {"status", "CLOSED"}, {"currency", "TOKEN"}, {"price", 1}}}});
    });
    // The listener is added before the load starts, so even an answer that came at once would be
    // counted.
    auto loadModes = [&] {
        bool loaded = false;
        PlayerManager::onModesUpdated.addOnce([&] { loaded = true; });
        PlayerManager::loadModes();
        return until([&] { return loaded; });
    };
    ASSERT_TRUE(loadModes());
    SFSManager::join(record(1));
    EXPECT_EQ(log.last(SFSEvent::JOIN_FAILED)["error"], "MODE_CLOSED");
    // The refusal is decided on the client: not even the address was asked for.
    EXPECT_TRUE(server->requests("/game/config").empty());

    Config::setTrusted(true);
    ASSERT_TRUE(loadModes());
    SFSManager::join(record(1));
    std::optional<std::string> login, join;
    // Each pass takes at most one line, so the first is kept as the login and the second as the
    // join. The login has to be answered in between.
    ASSERT_TRUE(until([&] {
        fake.accept();
        fake.pump();
        if (!login) login = fake.line();
        else if (!join) join = fake.line();
        if (login && !join && fake.receivedBytes() == 0) fake.send("{\"op\":\"login\",\"success\":true,\"userId\":1}\n");
        return join.has_value();
    }));
    EXPECT_EQ(server->requests("/game/config").back().formField("forceFlg").value_or(""), "Y");
    const Value sent = Value::parse(*join);
    EXPECT_EQ(sent["cmd"], "join");
    EXPECT_EQ(sent["params"]["forceFlg"], "Y");
    // The login names the player, says it is no rejoin, and carries the public data.
    const Value hello = Value::parse(*login);
    // For a user id of 7 the expected text is "7#$$#alice#$$#N", the final N being the rejoin
    // flag.
    EXPECT_EQ(hello["user"], std::to_string(Player::me()->userId()) + "#$$#alice#$$#N");
    // The password is JSON text inside a JSON string, so it needs a second parse.
    const Value password = Value::parse(hello["password"].get<std::string>());
    EXPECT_EQ(password["trusted"], true);
    EXPECT_FALSE(password["authKey"].get<std::string>().empty());
}

TEST_F(Tester, WithTheLagOptionMessagesGoLaterAndNeverOnALaterConnection) {
    startGameServer();
    Config::setTrusted(true);
    LocalStorage::setGlobalOption("_lag", true);
    test::LineServer fake;
    SFSManager::join(record(1, block({fake.port()})));
    // This wait also consumes the login line, which leaves the join as the next one to read.
    ASSERT_TRUE(until([&] {
        fake.accept();
        fake.pump();
        return fake.line().has_value();
    }));
    fake.send("{\"op\":\"login\",\"success\":true,\"userId\":1}\n");
    ASSERT_TRUE(until([&] { return link().joinData().is_object() && link().connected() && fake.receivedBytes() == 0; }));
    // Counted from here, the join is still held back after 700 and has arrived by 900.
    advance(700, 50);
    fake.pump();
    EXPECT_FALSE(fake.line());
    advance(200, 50);
    fake.pump();
    const auto join = fake.line();
    ASSERT_TRUE(join);
    EXPECT_NE(join->find("\"cmd\":\"join\""), std::string::npos);

    // A message held back when the connection ends is dropped, not sent on the next one.
    fake.send("{\"op\":\"roomJoined\",\"room\":{\"id\":1,\"name\":\"panic-1\"}}\n");
    ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    // No frame is stepped between this chat and the next join, so the chat is still waiting when
    // the connection is replaced.
    SFSManager::sendEvent(SFSEvent::CHAT, {{"text", "[happy]"}});
    test::LineServer next;
    SFSManager::join(record(1, block({next.port()})));
    advance(1000, 50);
    next.accept();
    next.pump();
    const auto first = next.line();
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("\"op\":\"login\""), std::string::npos);
    // The new server never answers the login, so no join is due, and a line arriving now would be
    // the old chat.
    advance(1000, 50);
    next.pump();
    EXPECT_FALSE(next.line());
}

TEST_F(Tester, WithoutAConnectionNothingIsSentAndNoRejoinStarts) {
    SFSManager::sendEvent(SFSEvent::CHAT, {{"text", "[happy]"}});
    EXPECT_FALSE(SFSManager::rejoin());
    startGameServer();
    SFSManager::join(record(1, block({game->port()})));
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
    // In the waiting room no rejoin is possible.
    EXPECT_FALSE(SFSManager::rejoin());
    EXPECT_FALSE(log.has(SFSEvent::REJOIN));
    SFSManager::disconnect();
    // After the disconnect a chat neither reopens the link nor raises an error event.
    SFSManager::sendEvent(SFSEvent::CHAT, {{"text", "[happy]"}});
    EXPECT_FALSE(link().connected());
    EXPECT_FALSE(log.has(SFSEvent::ON_ERROR));
}

}  // namespace
