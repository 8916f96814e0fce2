/*
 * Checks the login step of a running game server over TCP: which zone, user and key combinations
 * are accepted, which error a refused one gets, and what happens to the connection afterwards. The
 * fixture starts the server with a log callback that collects its lines, so the main test can also
 * search the log for keys. A refused login costs its connection, so answerTo opens a new one for
 * each case. The last two tests cover a message sent before the login and the ping echo.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

class GameLogin : public testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        GameServerOptions o = options();
        o.log = [this](const std::string& line) {
            // The server may log from a thread other than the test's, so the callback and the
            // check at the end of the login test take the same lock.
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        startGame(o);
    }

    // A fresh connection that sends `login` and reads the answer.
    Json answerTo(const Json& login) {
        LineClient client(game().port());
        client.send(login);
        // A missing answer becomes a null Json. That equals none of the expected objects, so the
        // caller's comparison fails without a crash.
        const auto answer = client.waitForOp("login");
        EXPECT_TRUE(client.closedByServer()) << "a refused login keeps no connection";
        return answer.value_or(Json());
    }

    std::mutex logMutex;
    std::vector<std::string> logLines;
};

TEST_F(GameLogin, BindsTheConnectionToTheUserOfTheKeyAndRefusesAnyOther) {
    Player alice = player("alice", false);
    Player bob = player("bob", false);
    Player old = player("old", false);
    ASSERT_TRUE(server().players().expireKey(old.session.key));
    // Each spoiled login starts from alice's valid one and changes a single field, so the error
    // can come from that field alone.
    Json badZone = LineClient::login(alice.session.userId, "alice", alice.session.key);
    badZone["zone"] = "elsewhere";
    Json notJson = LineClient::login(alice.session.userId, "alice", alice.session.key);
    notJson["password"] = "authKey=" + alice.session.key;
    Json badName = LineClient::login(alice.session.userId, "alice", alice.session.key);
    badName["user"] = std::to_string(alice.session.userId) + "#$$#alice";

    const struct {
        const char* name;
        Json login;
        const char* error;
    } cases[] = {
        {"another zone", badZone, "BAD_ZONE"},
        {"a user name without its three parts", badName, "BAD_USER"},
        {"a password that is no JSON", notJson, "BAD_PASSWORD"},
        {"an unknown key", LineClient::login(alice.session.userId, "alice", "not-a-key"), "NOT_LOGGED_IN"},
        {"an expired key", LineClient::login(old.session.userId, "old", old.session.key), "AUTH_KEY_EXPIRED"},
        {"another user's key", LineClient::login(alice.session.userId, "alice", bob.session.key), "WRONG_USER"},
        {"the right key under another pseudo", LineClient::login(bob.session.userId, "alice", alice.session.key),
         "WRONG_USER"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerTo(c.login), Json({{"op", "login"}, {"success", false}, {"error", c.error}})) << c.name;
    }

    // This follows the refused attempts, some of which carried alice's key, so it also shows that
    // they did not use the key up.
    alice->send(LineClient::login(alice.session.userId, "alice", alice.session.key));
    EXPECT_EQ(alice->waitForOp("login"), Json({{"op", "login"}, {"success", true}, {"userId", alice.session.userId}}));
    // The same connection takes the same user again (the app's retry), never another one.
    alice->send(LineClient::login(alice.session.userId, "alice", alice.session.key));
    EXPECT_EQ(alice->waitForOp("login").value_or(Json())["success"], true);
    // The refusal also ends a connection that was already logged in, so this step has to be
    // alice's last.
    alice->send(LineClient::login(bob.session.userId, "bob", bob.session.key));
    EXPECT_EQ(alice->waitForOp("login").value_or(Json())["error"], "ALREADY_LOGGED_IN");
    EXPECT_TRUE(alice->closedByServer());

    std::lock_guard lock(logMutex);
    for (const std::string& line : logLines) {
        for (const Player* p : {&alice, &bob, &old}) EXPECT_EQ(line.find(p->session.key), std::string::npos) << line;
    }
}

TEST_F(GameLogin, AnExtensionMessageBeforeTheLoginDropsTheConnection) {
    LineClient client(game().port());
    client.ext("join", {{"modeId", 1}});
    EXPECT_TRUE(client.closedByServer());
    // closedByServer reads until the close, so an answer sent just before it would be in received
    // by now.
    EXPECT_TRUE(client.received.empty());
}

TEST_F(GameLogin, PingIsAnsweredByPongWithTheSameTime) {
    Player alice = player("alice");
    // Zero, a number beyond 32 bits and a fraction must each come back unchanged.
    for (const Json& time : {Json(0), Json(123456789012), Json(41.5)}) {
        alice->ext("ping", {{"time", time}});
        EXPECT_EQ(alice->waitFor("pong"), Json({{"time", time}}));
    }
}

}  // namespace
}  // namespace zolkavra::server
