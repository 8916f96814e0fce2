// Whole matches through SFSManager against the local game server: every message in order,
// a lost connection before and after "startGame", the rejoin within and past the seat
// time, the end of a match, and bad input from the server.
#include <gtest/gtest.h>

#include "app/classes/sfs/LinkFixture.h"
#include "foundation/utils/Log.h"
#include "platform/game/GameClient.h"
#include "server/game/LineClient.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

class Match : public LinkFixture {
protected:
    // A panic room (6, filled with bots) reached through the relay.
    void joinThroughRelay(std::int64_t seatMs = 60000, int questions = 3, std::int64_t totalTimeMs = 300) {
        startGameServer([=](server::game::MatchData& d) {
            quickMatch(d);
            d.seatMs = seatMs;
            d.totalTimeMs = d.panicTotalTimeMs = totalTimeMs;
            for (auto& [id, mode] : d.modes) mode.questions = questions;
        });
        SFSManager::join(record(1, block({relayed()})));
        ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
    }
};

bool standsOn(const Value& positions, int zone, std::int64_t userId) {
    if (!positions.is_array() || positions.size() != 5) return false;
    for (const auto& id : positions[static_cast<std::size_t>(zone)])
        if (id == std::to_string(userId)) return true;
    return false;
}

// The match as the board sees it: joinSuccess, the waiting room, then per question
// nextQuestion (numbered in turn), displayQuestion, positions, questionTimeout and
// endQuestion, then endGame and reward, nothing lost, nothing out of place.
TEST_F(Match, AWholeMatchWithScriptedMovesArrivesInOrder) {
    // Answers stay open long enough for a move from a slow (sanitized, loaded) build.
    startGameServer([](server::game::MatchData& d) {
        quickMatch(d);
        d.totalTimeMs = d.panicTotalTimeMs = 1000;
    });
    const std::int64_t me = Player::me()->userId();
    // On each question the player walks to zone (question % 4) + 1 once the answers open.
    SFSManager::onEvent.add([&](const std::string& c, const Value& p) {
        if (c != SFSEvent::DISPLAY_QUESTION) return;
        const int q = static_cast<int>(log.last(SFSEvent::NEXT_QUESTION)["questOrder"].get<int>());
        Updater::timer().addEventFromNow(60, [q] { SFSManager::sendEvent(SFSEvent::MOVE, {{"pos", q % 4 + 1}, {"time", 60}, {"jumps", 1}}); });
        (void)p;
    });
    SFSManager::join(record(1));
    ASSERT_TRUE(untilEvent(SFSEvent::REWARD, 1, 15000));

    const auto commands = log.commands();
    std::size_t i = 0;
    auto next = [&] { return i < commands.size() ? commands[i++] : std::string("<end>"); };
    EXPECT_EQ(next(), SFSEvent::JOIN_SUCCESS);
    EXPECT_EQ(next(), SFSEvent::CREATE_GAME);
    std::string c = next();
    while (c == SFSEvent::PLAYER_JOIN || c == SFSEvent::ON_MESSAGE) c = next();
    EXPECT_EQ(c, SFSEvent::START_CHRONO);
    while ((c = next()) == SFSEvent::ON_MESSAGE) {}
    EXPECT_EQ(c, SFSEvent::START_GAME);
    for (int q = 1; q <= 3; ++q) {
        while ((c = next()) == SFSEvent::ON_MESSAGE) {}
        ASSERT_EQ(c, SFSEvent::NEXT_QUESTION) << "question " << q;
        EXPECT_EQ(log.events[i - 1].second["questOrder"], q);
        EXPECT_EQ(log.events[i - 1].second["answers"].size(), 4u);
        while ((c = next()) == SFSEvent::ON_MESSAGE) {}
        EXPECT_EQ(c, SFSEvent::DISPLAY_QUESTION);
        bool onZone = false;
        while ((c = next()) == SFSEvent::UPDATE_POSITIONS || c == SFSEvent::ON_MESSAGE)
            if (c == SFSEvent::UPDATE_POSITIONS) onZone = onZone || standsOn(log.events[i - 1].second, q % 4 + 1, me);
        EXPECT_TRUE(onZone) << "question " << q;
        EXPECT_EQ(c, SFSEvent::QUESTION_TIMEOUT);
        while ((c = next()) == SFSEvent::UPDATE_POSITIONS || c == SFSEvent::ON_MESSAGE) {}
        ASSERT_EQ(c, SFSEvent::END_QUESTION);
        const Value& end = log.events[i - 1].second;
        EXPECT_TRUE(standsOn(end["positions"], q % 4 + 1, me));
        EXPECT_EQ(end["scores"].size(), 6u);
    }
    while ((c = next()) == SFSEvent::ON_MESSAGE) {}
    EXPECT_EQ(c, SFSEvent::END_GAME);
    EXPECT_EQ(next(), SFSEvent::REWARD);
    EXPECT_EQ(SFSManager::gameId(), 0);
    EXPECT_NE(SFSManager::lastGameId(), 0);
    EXPECT_TRUE(SFSManager::joinData()["quit"].get<bool>());
}

TEST_F(Match, ALossInTheWaitingRoomEndsTheJoinWithoutARejoin) {
    joinThroughRelay();
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
    ASSERT_FALSE(log.has(SFSEvent::START_GAME));
    relay->cut();
    ASSERT_TRUE(untilEvent(SFSEvent::ON_ERROR));
    EXPECT_EQ(log.last(SFSEvent::ON_ERROR)["error"], "DISCONNECTED");
    EXPECT_FALSE(log.has(SFSEvent::REJOIN));
    EXPECT_EQ(relay->accepted(), 1);
    // Nothing of the ended join acts later.
    advance(20000, 500);
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
}

TEST_F(Match, ALossDuringTheMatchRejoinsTheSameEntryWithinTheSeatTime) {
    joinThroughRelay(60000, 3, 1500);
    ASSERT_TRUE(untilEvent(SFSEvent::START_GAME));
    const std::int64_t gameId = SFSManager::gameId();
    relay->cut();
    ASSERT_TRUE(untilEvent(SFSEvent::REJOIN_SUCCESS));
    EXPECT_EQ(relay->accepted(), 2);
    EXPECT_TRUE(SFSManager::joinData()["rejoin"].get<bool>());
    // The server gives the match as it stands, under the same id.
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME, 2));
    EXPECT_EQ(log.last(SFSEvent::CREATE_GAME)["gameId"], gameId);
    ASSERT_TRUE(untilEvent(SFSEvent::REWARD, 1, 20000));
    EXPECT_FALSE(log.has(SFSEvent::JOIN_FAILED));
}

TEST_F(Match, ARejoinPastTheSeatTimeFailsAsDisconnected) {
    joinThroughRelay(100, 3, 1500);
    ASSERT_TRUE(untilEvent(SFSEvent::START_GAME));
    const std::int64_t gameId = SFSManager::gameId();
    // The link comes back at once, but its login waits at the relay until the seat is gone.
    relay->hold(true);
    relay->cut();
    ASSERT_TRUE(untilEvent(SFSEvent::REJOIN));
    const auto heldSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(until([&] { return std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(400); }));
    relay->hold(false);
    ASSERT_TRUE(untilEvent(SFSEvent::ON_ERROR));
    EXPECT_EQ(log.last(SFSEvent::ON_ERROR)["error"], "DISCONNECTED");
    // The seat is gone; with only bots left the match may be over too.
    const std::string refused = log.last(SFSEvent::JOIN_ERROR)["error"].get<std::string>();
    EXPECT_TRUE(refused == "NO_SEAT" || refused == "GAME_NOT_FOUND") << refused;
    EXPECT_FALSE(log.has(SFSEvent::REJOIN_SUCCESS));
    EXPECT_TRUE(SFSManager::joinData().is_null());
    // The report names the match it lost.
    ASSERT_TRUE(waitReports(1));
    const auto report = reports().back();
    EXPECT_EQ(report.field("code").value_or(""), "DISCONNECTED");
    EXPECT_EQ(report.field("category").value_or(""), "game");
    EXPECT_EQ(report.field("gameId").value_or(""), std::to_string(gameId));
}

}  // namespace

namespace {

TEST_F(Match, ALossAfterTheRewardChangesNothing) {
    joinThroughRelay();
    ASSERT_TRUE(untilEvent(SFSEvent::REWARD, 1, 15000));
    relay->cut();
    advance(2000, 50);
    EXPECT_FALSE(log.has(SFSEvent::REJOIN));
    EXPECT_FALSE(log.has(SFSEvent::ON_ERROR));
    EXPECT_EQ(relay->accepted(), 1);
}

// The match screen leaving a started match (an eliminated player on the end popup) before
// its rewards: the server hears "quit" and frees the seat; the link rejoins nothing.
TEST_F(Match, LeavingAStartedMatchBeforeTheRewardSendsQuit) {
    joinThroughRelay(60000, 3, 1500);
    ASSERT_TRUE(untilEvent(SFSEvent::START_GAME));
    const std::int64_t gameId = SFSManager::gameId();
    SFSManager::disconnect();
    EXPECT_TRUE(SFSManager::joinData()["quit"].get<bool>());
    EXPECT_FALSE(SFSManager::rejoin());
    EXPECT_FALSE(log.has(SFSEvent::REJOIN));
    // The server gave the seat up (a mere loss would have kept it for 60 s).
    ASSERT_TRUE(until([&] {
        relay->pump();
        return game->connections() == 0;
    }));
    LineClient again(game->port());
    again.send(LineClient::login(static_cast<int>(Player::me()->userId()), "alice", *AuthManager::authKey(), true));
    ASSERT_TRUE(again.waitForOp("login"));
    again.ext("rejoin", {{"gameId", gameId}});
    // With only bots left the server may have ended the match as well.
    const auto refused = again.waitFor("joinError");
    ASSERT_TRUE(refused);
    const std::string error = (*refused)["error"].get<std::string>();
    EXPECT_TRUE(error == "NO_SEAT" || error == "GAME_NOT_FOUND") << error;
}

TEST_F(Match, BadLinesFromTheServerDropTheConnectionThroughTheLossPath) {
    struct Case {
        const char* name;
        std::string line;
    };
    for (const Case& c : {Case{"not JSON", "{\"op\":\"ext\",\"form\":\n"},
                          Case{"unknown shape", "{\"op\":\"ext\",\"form\":\"str\",\"data\":\"onlyone\"}\n"},
                          Case{"over 1 MiB", "{\"op\":\"ext\",\"form\":\"json\",\"data\":{\"_cmd\":\"x\",\"params\":\"" +
                                                 std::string(platform::GameClient::MAX_LINE_BYTES, 'a') + "\"}}\n"}}) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        if (!game) {
            joinThroughRelay(60000, 3, 1500);
        } else {
            SFSManager::join(record(1, block({relay->port()})));
            ASSERT_TRUE(untilEvent(SFSEvent::JOIN_SUCCESS));
        }
        ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
        relay->injectToClients(c.line);
        // In the waiting room a loss cannot be rejoined: the local "onError".
        ASSERT_TRUE(untilEvent(SFSEvent::ON_ERROR));
        EXPECT_EQ(log.last(SFSEvent::ON_ERROR)["error"], "DISCONNECTED");
        EXPECT_FALSE(link().connected());
    }
}

}  // namespace

namespace {

TEST_F(Match, TheThreeFormsOfAMessageAreRead) {
    joinThroughRelay();
    ASSERT_TRUE(untilEvent(SFSEvent::CREATE_GAME));
    log.events.clear();
    relay->injectToClients(
        "{\"op\":\"ext\",\"form\":\"str\",\"data\":\"x`onMessage`y`chat.hello`7\"}\n"
        "{\"op\":\"ext\",\"form\":\"xml\",\"data\":{\"_cmd\":\"onMessage\",\"sender\":\"1042\"}}\n"
        "{\"op\":\"ext\",\"form\":\"json\",\"data\":{\"_cmd\":\"stopChrono\"}}\n");
    ASSERT_TRUE(untilEvent(SFSEvent::STOP_CHRONO));
    std::vector<Value> forms;
    for (const auto& [c, p] : log.events)
        if (c == SFSEvent::ON_MESSAGE || c == SFSEvent::STOP_CHRONO) forms.push_back(p);
    ASSERT_GE(forms.size(), 3u);
    EXPECT_EQ(forms[forms.size() - 3], Value::parse(R"(["chat.hello","7"])"));
    EXPECT_EQ(forms[forms.size() - 2], Value::parse(R"({"_cmd":"onMessage","sender":"1042"})"));
    EXPECT_EQ(forms.back(), Value::object());
    EXPECT_TRUE(link().connected());
}

}  // namespace
