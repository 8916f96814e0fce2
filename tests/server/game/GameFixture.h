#pragma once
// The HTTP API and the game server of one in-process zolkavra-server on loopback, players
// logged in through the API as the app does, and line clients on the game server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/GameServer.h"
#include "game/MatchData.h"
#include "server/GameApiFixture.h"
#include "server/game/LineClient.h"

namespace zolkavra::testing {

class GameFixture : public GameApiFixture {
public:
    // Short times for the rooms: a whole question in well under a second.
    static void quick(server::game::MatchData& d) {
        d.timeScale = 1;
        d.botFillMs = 150;
        d.botJoinGapMinMs = 10;
        d.botJoinGapMaxMs = 30;
        d.countdownMs = 150;
        d.startGameMs = 50;
        d.startDelayMs = 80;
        d.dispTimeMs = 40;
        d.totalTimeMs = 400;
        d.panicTotalTimeMs = 300;
        d.endDelayMs = 30;
        d.rankingMs = 100;
        d.quotaWarningMs = 50;
        d.endGameMs = 80;
        d.positionsFlushMs = 10;
        d.justInTimeMs = 50;
    }

protected:
    struct Player {
        Session session;
        std::string pseudo;
        std::unique_ptr<LineClient> client;

        LineClient& operator*() { return *client; }
        LineClient* operator->() { return client.get(); }
    };

    void TearDown() override {
        if (game_) game_->stop();
    }

    static server::GameServerOptions options() {
        server::GameServerOptions o;
        o.messagesPerSecond = 1000;  // the test clients retry their moves every few ms
        o.messageBurst = 1000;
        o.seed = 7;
        return o;
    }

    void startGame(server::GameServerOptions o, std::function<void(server::game::MatchData&)> adjust = quick) {
        o.adjust = [adjust](server::game::MatchData& d) {
            if (adjust) adjust(d);
        };
        game_ = std::make_unique<server::GameServer>(server(), std::move(o));
        ASSERT_TRUE(game_->start()) << game_->lastError();
    }
    void startGame(std::function<void(server::game::MatchData&)> adjust = quick) { startGame(options(), std::move(adjust)); }

    server::GameServer& game() { return *game_; }

    // A player logged in to the API (in English, with a pseudo) and connected to the game
    // server; logged in there too unless asked not to.
    Player player(const std::string& name, bool zoneLogin = true) {
        Player p;
        p.session = login("device-" + name, "en_US");
        p.pseudo = name;
        call("/user/saveAvatar", {{"pseudo", name}, {"avatar", "255|"}}, p.session.key);
        p.client = std::make_unique<LineClient>(game_->port());
        EXPECT_TRUE(p.client->connected());
        if (zoneLogin) logIn(p);
        return p;
    }

    void logIn(Player& p, bool rejoin = false) {
        p->send(LineClient::login(p.session.userId, p.pseudo, p.session.key, rejoin));
        const auto answer = p->waitForOp("login");
        ASSERT_TRUE(answer) << "no login answer";
        ASSERT_EQ(answer->value("success", false), true) << answer->dump();
    }

    // Asks again until it holds or a few seconds have passed.
    static bool eventually(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    long long tokensOf(const Session& s) { return credits(s)["tokens"].get<long long>(); }

    std::unique_ptr<server::GameServer> game_;
};

}  // namespace zolkavra::testing
