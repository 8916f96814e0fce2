/*
 * Checks the route that tells the app where the game server listens, against one that really runs
 * in the test. The answer is compared with the game's own ports and then used, by logging in over
 * each of them. The other tests go through the refusals, by mode status, by bad requests and with
 * the game server stopped.
 */
#include <gtest/gtest.h>

#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

class GameConfig : public testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The game server is built on server() of the API, so the base set-up comes first.
        startGame();
        alice = login("device-alice", "en_US");
    }

    Json config(Fields fields, const std::string& key) { return call("/game/config", fields, key); }

    Session alice;
};

TEST_F(GameConfig, AnswersTheHostAndThePortsTheGameServerServesOn) {
    const Json answer = config({{"modeId", "1"}, {"isPrivate", "null"}}, alice.key);
    // Ends the test here if the count is wrong, before altPorts() is read at 0 and 1.
    ASSERT_EQ(game().altPorts().size(), 2u);
    EXPECT_EQ(answer, Json({{"sfs",
                             {{"host", "127.0.0.1"},
                              {"port", game().port()},
                              {"altPort1", game().altPorts()[0]},
                              {"altPort2", game().altPorts()[1]}}}}));
    for (const char* port : {"port", "altPort1", "altPort2"}) {
        LineClient client(answer["sfs"][port]);
        client.send(LineClient::login(alice.userId, "alice", alice.key));
        // No answer in time becomes an empty Json, so the check fails and names the port.
        EXPECT_EQ(client.waitForOp("login").value_or(Json())["success"], true) << port;
    }
}

TEST_F(GameConfig, AClosedModeIsOnlyForAnAdministratorWhoForcesIt) {
    GameData data = server().players().data();
    data.modes["2"]["status"] = "MAINTENANCE";
    server().players().setData(data);
    EXPECT_EQ(config({{"modeId", "2"}, {"forceFlg", "Y"}}, alice.key), error(api_errors::MODE_MAINTENANCE));
    trust(alice);
    EXPECT_EQ(config({{"modeId", "2"}, {"forceFlg", "N"}}, alice.key), error(api_errors::MODE_MAINTENANCE));
    EXPECT_TRUE(config({{"modeId", "2"}, {"forceFlg", "Y"}}, alice.key).contains("sfs"));
}

TEST_F(GameConfig, RefusesWithoutAKeyOrAModeAndWhileTheGameServerIsDown) {
    EXPECT_EQ(config({{"modeId", "1"}}, ""), error(api_errors::NOT_LOGGED_IN));
    EXPECT_EQ(config({{"modeId", "7"}}, alice.key), error(api_errors::UNKNOWN_MODE));
    EXPECT_EQ(config({{"modeId", "x"}}, alice.key), error(api_errors::BAD_PARAMS));
    EXPECT_EQ(config({{"isPrivate", "true"}}, alice.key), error(api_errors::BAD_PARAMS));
    // Stopped last, so the refusals above come from their own checks and not from a server that is
    // down.
    game().stop();
    EXPECT_EQ(config({{"modeId", "1"}}, alice.key)["error"], "GAME_SERVER_DOWN");
}

}  // namespace
}  // namespace zolkavra::server
