#pragma once
// The whole app logged in as a guest (through AuthManager, as the loading page does it),
// beside the local HTTP API and game server of the test process, with the game server
// reached directly or through a relay the test can cut. The link's time-outs run on the
// manual clock: waits step frames that move it as far as real time went, so the server's
// own times and the link's agree; a test that waits out a time-out steps the clock itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/SFSManager.h"
#include "classes/event/SFSEvent.h"
#include "classes/social/AuthManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "game/GameServer.h"
#include "game/MatchData.h"
#include "platform/game/GameClient.h"
#include "platform/net/HttpLoader.h"
#include "app/classes/sfs/Relay.h"

namespace zolkavra::testing {

// Matches of a few seconds: every time of the room and the question cut short.
inline void quickMatch(server::game::MatchData& d) {
    d.botFillMs = 100;
    d.botJoinGapMinMs = 5;
    d.botJoinGapMaxMs = 15;
    d.countdownMs = 100;
    d.startGameMs = 50;
    d.startDelayMs = 60;
    d.dispTimeMs = 40;
    d.totalTimeMs = 300;
    d.panicTotalTimeMs = 300;
    d.endDelayMs = 30;
    d.rankingMs = 80;
    d.quotaWarningMs = 40;
    d.endGameMs = 60;
    d.positionsFlushMs = 10;
    d.justInTimeMs = 40;
    for (auto& [id, mode] : d.modes) {
        mode.questions = 3;
        mode.quotas.clear();
    }
}

// What a link dispatched, in order.
struct EventLog {
    std::vector<std::pair<std::string, Value>> events;

    void record(const std::string& command, const Value& params) { events.emplace_back(command, params); }
    std::size_t count(const std::string& command) const {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == command; }));
    }
    bool has(const std::string& command) const { return count(command) > 0; }
    // The params of the last such event; null when none came.
    Value last(const std::string& command) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == command) return it->second;
        return nullptr;
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.first);
        return out;
    }
};

class LinkFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        bool known = false;
        Device::loadInfo([&] { known = true; });
        ASSERT_TRUE(waitFor([&] { return known; }));
        bool loggedIn = false;
        AuthManager::login(std::nullopt, false, [&] { loggedIn = true; });
        ASSERT_TRUE(waitFor([&] { return loggedIn; }));
        Player::me()->setPseudo("alice");
        // The server keeps the name too, so a refresh of the player (the match page's exit)
        // does not take it back.
        bool saved = false;
        PlayerManager::saveAvatar([&](const Value&) { saved = true; }, [&](const Value&) { saved = true; });
        ASSERT_TRUE(waitFor([&] { return saved; }));
        SFSManager::onEvent.add([this](const std::string& c, const Value& p) { log.record(c, p); });
    }
    void TearDown() override {
        SFSManager::disconnect();
        relay.reset();
        if (game) game->stop();
        AppFixture::TearDown();
    }

    void startGameServer(std::function<void(server::game::MatchData&)> adjust = quickMatch,
                         server::GameServerOptions o = {}) {
        o.adjust = std::move(adjust);
        o.seed = 11;
        game = std::make_unique<server::GameServer>(*server, std::move(o));
        ASSERT_TRUE(game->start()) << game->lastError();
    }
    // The game server behind a relay: what the link is given as its address.
    int relayed() {
        relay = std::make_unique<Relay>(game->port());
        return relay->port();
    }
    static Value block(std::vector<int> ports) {
        Value b = {{"host", "127.0.0.1"}, {"port", ports.at(0)}};
        if (ports.size() > 1) b["altPort1"] = ports[1];
        if (ports.size() > 2) b["altPort2"] = ports[2];
        return b;
    }
    static Value record(int modeId, const Value& sfs = nullptr) {
        Value r = {{"modeId", modeId}};
        if (!sfs.is_null()) r["sfs"] = sfs;
        return r;
    }

    // One frame that moves the manual clock by the real time since the last one.
    void frame() {
        platform::waitGameClients(1);
        platform::waitHttp(0);
        if (relay) relay->pump();
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - lastFrame_).count();
        lastFrame_ = now;
        stage->advance(std::clamp(ms, 1.0, 50.0));
    }
    bool until(const std::function<bool()>& done, double realMs = 8000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(realMs);
        lastFrame_ = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
        }
        return true;
    }
    bool untilEvent(const std::string& command, std::size_t n = 1, double realMs = 8000) {
        return until([&] { return log.count(command) >= n; }, realMs);
    }
    // Steps the manual clock by `ms` in frames of `step`, polling the network between them.
    void advance(double ms, double step = 100) {
        for (double done = 0; done < ms; done += step) {
            platform::waitGameClients(1);
            platform::waitHttp(0);
            if (relay) relay->pump();
            stage->advance(std::min(step, ms - done));
        }
    }

    SFSLink& link() { return SFSManager::link(); }

    EventLog log;
    std::unique_ptr<server::GameServer> game;
    std::unique_ptr<Relay> relay;

private:
    std::chrono::steady_clock::time_point lastFrame_ = std::chrono::steady_clock::now();
};

}  // namespace zolkavra::testing
