/*
 * Breaks a player's connection during a match and checks what a second login may take back. A
 * match starts with a chosen seat time, the player closes or quits, and a fresh client with the
 * same session asks for the game by its id. Within the seat time the server replays the room and
 * the running question; after it, or after a quit, the answer is NO_SEAT. The timing rests on
 * messages from the server, not on sleeps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

class Rejoin : public testing::GameFixture {
protected:
    // A match of mode 1 whose answers stay open long enough to come back within one.
    void start(std::int64_t seatMs, std::map<int, int> quotas = {}, double botSkill = 0.5) {
        startGame([=](game::MatchData& d) {
            // quick comes first so that the values set after it stand. Equal skillMin and skillMax
            // give the bots one fixed skill.
            quick(d);
            d.totalTimeMs = 1500;
            d.seatMs = seatMs;
            d.modes[1].questions = 3;
            d.modes[1].quotas = quotas;
            d.bots.skillMin = d.bots.skillMax = botSkill;
        });
    }

    int joinAndStart(Player& p) {
        p->ext("join", {{"modeId", 1}});
        const auto created = p->waitFor("createGame");
        // EXPECT, not ASSERT, because ASSERT returns without a value and this method returns an
        // int; 0 stands for no room.
        EXPECT_TRUE(created && p->waitFor("startGame"));
        return created ? (*created)["gameId"].get<int>() : 0;
    }

    static bool standsOn(const Json& positions, int zone, int userId) {
        // Positions are indexed by zone and hold user ids as strings, so the id is converted
        // before the search: user 17 on zone 2 is "17" in positions[2].
        const Json& ids = positions[static_cast<std::size_t>(zone)];
        return std::find(ids.begin(), ids.end(), Json(std::to_string(userId))) != ids.end();
    }

    // Taps the zone until the server shows the player on it.
    static bool moveTo(LineClient& client, int zone, int userId) {
        return client.waitFor([&](const Json& m) {
            return LineClient::command(m) == "updatePositions" && standsOn(LineClient::params(m), zone, userId);
        }, 5s, [&] { client.ext("move", {{"pos", zone}, {"time", 10}, {"jumps", 1}}); }).has_value();
    }

    // A new connection of the same player, logged in for a rejoin.
    void comeBack(Player& p) {
        p.client = std::make_unique<LineClient>(game().port());
        logIn(p, true);
    }
};

TEST_F(Rejoin, WithinTheSeatTimeTheMatchGoesOnAndTheAnswerGivenCountsOnce) {
    start(60000);
    Player alice = player("alice");
    const int gameId = joinAndStart(alice);
    const auto question = alice->waitFor("nextQuestion");
    ASSERT_TRUE(question && alice->waitFor("displayQuestion"));
    // The server has to confirm the move before the connection closes, or the answer could be lost
    // with it.
    ASSERT_TRUE(moveTo(*alice, 2, alice.session.userId));
    alice->close();

    // The seat is the user's, not the pseudo's: another player under that name gets nothing.
    Player carol = player("carol", false);
    carol->send(LineClient::login(carol.session.userId, "alice", carol.session.key, true));
    ASSERT_TRUE(carol->waitForOp("login"));
    carol->ext("rejoin", {{"gameId", gameId}});
    EXPECT_EQ(carol->waitFor("joinError").value_or(Json())["error"], "NO_SEAT");

    comeBack(alice);
    alice->ext("rejoin", {{"gameId", gameId}});
    ASSERT_TRUE(alice->waitForOp("roomJoined"));
    const auto created = alice->waitFor("createGame");
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)["gameId"], gameId);
    EXPECT_EQ((*created)["players"].size(), 6u);
    ASSERT_TRUE(alice->waitFor("startGame"));
    const auto again = alice->waitFor("nextQuestion");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["questOrder"], 1);
    EXPECT_EQ((*again)["label"], (*question)["label"]);
    // The question is already running, so it comes back with no start delay and at most the full
    // 1500 ms to answer.
    EXPECT_EQ((*again)["startDelay"], 0);
    EXPECT_EQ((*again)["dispTime"], 1);
    EXPECT_LE((*again)["totalTime"].get<int>(), 1500);
    ASSERT_TRUE(alice->waitFor("displayQuestion"));
    const auto positions = alice->waitFor("updatePositions");
    ASSERT_TRUE(positions);
    EXPECT_TRUE(standsOn(*positions, 2, alice.session.userId));

    alice->ext("move", {{"pos", 2}, {"time", 20}, {"jumps", 1}});
    const auto result = alice->waitFor("endQuestion");
    ASSERT_TRUE(result);
    for (const Json& entry : (*result)["scores"]) {
        if (entry["userId"] != alice.session.userId) continue;
        // After question 1 the total must equal that question's points; if the moves before and
        // after the break both counted, 4 points would show as a score of 8. The check does not
        // depend on zone 2 being right.
        EXPECT_EQ(entry["score"], entry["questionPoints"]);
        EXPECT_LE(entry["score"].get<int>(), 5);
    }
    EXPECT_EQ(alice->waitFor("nextQuestion").value_or(Json())["questOrder"], 2);
}

TEST_F(Rejoin, AfterTheSeatTimeThePlayerIsGone) {
    start(300);
    Player alice = player("alice");
    Player bob = player("bob");
    alice->ext("join", {{"modeId", 1}});
    bob->ext("join", {{"modeId", 1}});
    const auto created = alice->waitFor("createGame");
    ASSERT_TRUE(created && alice->waitFor("startGame") && bob->waitFor("startGame"));
    const int gameId = (*created)["gameId"];
    alice->close();
    // Nobody sees the player go until the seat is given up.
    EXPECT_EQ(bob->waitFor("playerLeft"), Json({{"userId", alice.session.userId}}));

    // Bob's playerLeft was also the clock: once he has it the 300 ms seat is gone, so the rejoin
    // below is sure to come too late.
    comeBack(alice);
    alice->ext("rejoin", {{"gameId", gameId}});
    EXPECT_EQ(alice->waitFor("joinError").value_or(Json())["error"], "NO_SEAT");
    alice->ext("rejoin", {{"gameId", 99999}});
    EXPECT_EQ(alice->waitFor("joinError").value_or(Json())["error"], "GAME_NOT_FOUND");
}

TEST_F(Rejoin, AnEliminatedPlayerWhoQuitsTakesTheRankAndKeepsNoSeat) {
    start(60000, {{1, 3}}, 1);
    Player alice = player("alice");
    Player bob = player("bob");  // keeps the room going
    const long long coins = coinsOf(alice.session);
    // Bob joins first because joinAndStart comes back once the match has started, too late for him
    // to enter the same room.
    bob->ext("join", {{"modeId", 1}});
    const int gameId = joinAndStart(alice);
    // Never answers: the first cut puts the player out.
    const auto result = alice->waitFor("endQuestion");
    ASSERT_TRUE(result);
    int rank = 0;
    for (const Json& entry : (*result)["scores"]) {
        if (entry["userId"] == alice.session.userId) {
            EXPECT_EQ(entry["status"], "ELIMINATED");
            rank = entry["rank"];
        }
    }
    // Rank 0 would mean that no entry was found; stopping here also keeps rank - 1 from becoming a
    // negative index. Rank 4, for example, pays table[3], 10 coins.
    ASSERT_GE(rank, 2);
    alice->ext("quit");
    const auto reward = alice->waitFor("reward");
    ASSERT_TRUE(reward);
    EXPECT_EQ((*reward)["gameStats"]["rank"], rank);
    const long long table[] = {40, 25, 15, 10, 5, 5};
    EXPECT_EQ((*reward)["amount"], table[rank - 1]);
    EXPECT_EQ(coinsOf(alice.session), coins + table[rank - 1]);
    EXPECT_EQ(bob->waitFor("playerLeft"), Json({{"userId", alice.session.userId}}));

    // The 60 s seat time has not run out by now, so the refusal comes from the quit itself.
    comeBack(alice);
    alice->ext("rejoin", {{"gameId", gameId}});
    EXPECT_EQ(alice->waitFor("joinError").value_or(Json())["error"], "NO_SEAT");
}

}  // namespace
}  // namespace zolkavra::server
