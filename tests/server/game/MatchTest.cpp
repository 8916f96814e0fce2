/*
 * Plays one match from the join to the reward over a real connection and checks its messages,
 * scores, eliminations and payout. The fixture shortens the match and keeps its own copy of the
 * questions, in which the test looks up each label it receives to learn the right zone. For each
 * question the player moves until the positions show her on the chosen zone, and endQuestion is
 * then compared with what that choice should bring. The closing checks go over everything
 * received, the statistics and the balances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "HttpServer.h"
#include "game/Lobby.h"
#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

// A whole match of mode 1 against bots that never find the answer, played by a player who
// always does, at a small share of the real times.
class Match : public testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        std::string error;
        // These have to be the same questions as the server's, or questionOf finds no match for a
        // label it is sent.
        ASSERT_TRUE(game::MatchData::load(HttpServer::defaultDataDir(), questions, error)) << error;
        GameServerOptions o = options();
        o.timeScale = 0.04;
        startGame(o, [](game::MatchData& d) {
            // Six questions are as many as there are specials, so each special comes exactly once
            // in the match.
            d.modes[1].questions = 6;
            // Four of the six players stay after question 2, and two after question 4.
            d.modes[1].quotas = {{2, 4}, {4, 2}};
            d.bots.skillMin = d.bots.skillMax = 0;
        });
    }

    const game::Question& questionOf(const Json& next) {
        for (const game::Question& q : questions.questions) {
            if (q.text("en").label == next["label"]) return q;
        }
        ADD_FAILURE() << "no question " << next["label"];
        // A reference has to be returned even when nothing matched. The failure is already
        // recorded, so the test goes on with the first question.
        return questions.questions.front();
    }

    static bool standsOn(const Json& positions, int zone, int userId) {
        const Json& ids = positions[static_cast<std::size_t>(zone)];
        // The ids on a zone are strings, while those in the scores are numbers, hence the
        // conversion here and none in entryOf.
        return std::find(ids.begin(), ids.end(), Json(std::to_string(userId))) != ids.end();
    }

    static const Json& entryOf(const Json& result, int userId) {
        for (const Json& entry : result["scores"]) {
            if (entry["userId"] == userId) return entry;
        }
        // Static, so that the returned reference stays valid after the call.
        static const Json none;
        return none;
    }

    game::MatchData questions;
};

TEST_F(Match, EveryMessageInOrderEverySpecialTheCutsAndTheRewards) {
    Player alice = player("alice");
    const int aliceId = alice.session.userId;
    const long long coins = coinsOf(alice.session);
    alice->ext("join", {{"modeId", 1}});
    ASSERT_TRUE(alice->waitFor("startGame", 20s));

    std::set<std::string> specials;
    long long score = 0;
    for (int order = 1; order <= 6; ++order) {
        const auto next = alice->waitFor("nextQuestion");
        ASSERT_TRUE(next) << "question " << order;
        EXPECT_EQ((*next)["questOrder"], order);
        EXPECT_EQ((*next)["maxQuestions"], 6);
        ASSERT_EQ((*next)["answers"].size(), 4u);
        EXPECT_GT((*next)["startDelay"].get<int>(), 0);
        EXPECT_GT((*next)["dispTime"].get<int>(), 0);
        const game::Question& q = questionOf(*next);
        const std::string special = next->value("special", "");
        EXPECT_EQ(special, q.special);
        // At the time scale of 0.04 these stand for 6000 and 10000 at full length: 6000 x 0.04 =
        // 240 and 10000 x 0.04 = 400.
        EXPECT_EQ((*next)["totalTime"], special == "panic" ? 240 : 400);
        if (!special.empty()) specials.insert(special);
        const Json bombs = (*next)["specialParams"];
        if (special == "bomb") {
            ASSERT_FALSE(bombs.empty());
            for (const Json& zone : bombs) EXPECT_NE(zone, q.correct) << "only wrong zones explode";
        } else {
            EXPECT_TRUE(bombs.empty());
        }

        // What the player aims at: a wrong zone in a "bad" question, an exploding one in a
        // "bomb" question (to see it explode), else the right one.
        const int target = special == "bad" ? q.correct % 4 + 1 : special == "bomb" ? bombs[0].get<int>() : q.correct;
        ASSERT_TRUE(alice->waitFor("displayQuestion"));
        // The zones open a little after the question shows: the player taps until it stands there.
        const auto placed = alice->waitFor(
            [&](const Json& m) { return LineClient::command(m) == "updatePositions" && standsOn(LineClient::params(m), target, aliceId); },
            5s, [&] { alice->ext("move", {{"pos", target}, {"time", 100}, {"jumps", 3}}); });
        ASSERT_TRUE(placed) << "question " << order;
        // A glued first choice, and a walk that exploded, go nowhere else.
        if (special == "glu" || special == "bomb") alice->ext("move", {{"pos", target % 4 + 1}, {"time", 150}, {"jumps", 3}});
        ASSERT_TRUE(alice->waitFor("questionTimeout"));

        const auto result = alice->waitFor("endQuestion");
        ASSERT_TRUE(result);
        // After a "glu" or "bomb" question this also shows that the second move, to another zone,
        // had no effect.
        EXPECT_TRUE(standsOn((*result)["positions"], target, aliceId)) << special;
        EXPECT_EQ((*result)["correctAnswerPos"], q.correct);
        std::vector<int> wrong = (*result)["wrongAnswerPos"].get<std::vector<int>>();
        // Sorted because the test does not rely on the order the server lists them in;
        // expectedWrong is built in rising order.
        std::sort(wrong.begin(), wrong.end());
        std::vector<int> expectedWrong;
        for (int zone = 1; zone <= 4; ++zone) {
            if (zone != q.correct) expectedWrong.push_back(zone);
        }
        EXPECT_EQ(wrong, expectedWrong);
        // A cut is announced one question ahead: the result of question 1 names the 4 who stay
        // after question 2, and that of question 3 the 2 who stay after question 4.
        EXPECT_EQ((*result)["nextQuota"], order == 1 ? 4 : order == 3 ? 2 : 0);
        // Eliminated players stay in the list, so it has six entries to the end.
        ASSERT_EQ((*result)["scores"].size(), 6u);
        const Json& mine = entryOf(*result, aliceId);
        const int points = mine["questionPoints"];
        if (special == "bomb") {
            EXPECT_EQ(points, -2);
        } else {
            EXPECT_GE(points, 1);
            EXPECT_LE(points, 5);
        }
        // The total is added up here from the points of each question, so the server's running
        // score is checked against a separate sum.
        score += points;
        EXPECT_EQ(mine["score"], score);
        int ranked = 0;
        int eliminated = 0;
        for (const Json& entry : (*result)["scores"]) {
            EXPECT_EQ(entry["rank"], ++ranked) << "the scores come by rank";
            if (entry["status"] == "ELIMINATED") ++eliminated;
        }
        // The counts follow from the quotas: 6 - 4 = 2 are out from question 2 on, and 6 - 2 = 4
        // from question 4 on.
        EXPECT_EQ(eliminated, order < 2 ? 0 : order < 4 ? 2 : 4) << "question " << order;
        if (order >= 2) {
            EXPECT_EQ(mine["rank"], 1);
            EXPECT_EQ(mine["status"], "FIRST");
        }
    }
    EXPECT_EQ(specials, (std::set<std::string>{"glu", "bomb", "blind", "ghost", "bad", "panic"}));

    EXPECT_EQ(alice->waitFor("endGame"), Json({{"winnerUserId", aliceId}}));
    const auto reward = alice->waitFor("reward");
    ASSERT_TRUE(reward);
    EXPECT_EQ((*reward)["mode"], "COIN");
    EXPECT_EQ((*reward)["amount"], 40);
    EXPECT_EQ((*reward)["videoReward"], 10);
    EXPECT_EQ((*reward)["rate"], false);
    const Json stats = (*reward)["gameStats"];
    EXPECT_EQ(stats["rank"], 1);
    EXPECT_EQ(stats["score"], score);
    EXPECT_EQ(stats["questOrder"], 6);
    // The wrong zone chosen on purpose in the "bad" question is counted here.
    EXPECT_EQ(stats["userStats"]["nbWrong_bad"], 1);
    EXPECT_EQ(stats["userStats"]["nbChangeMind"], 0);
    // Six questions at 3 jumps each make 18. Neither the repeated taps nor the second moves add to
    // it.
    EXPECT_EQ(stats["userStats"]["jumps"], 18);
    // The results of questions 2 to 6 had her as FIRST, five in all; that of question 1 is left
    // open, so this is a lower bound.
    EXPECT_GE(stats["userStats"]["nbCrowns"].get<int>(), 5);

    // The order of what came, without the messages that come whenever something moves.
    std::vector<std::string> skeleton;
    // The waits pass over messages they were not asked for, so only this look at the full list
    // finds one that is extra or out of place.
    for (const std::string& cmd : alice->commands()) {
        if (cmd != "onMessage" && cmd != "playerJoin" && cmd != "updatePositions") skeleton.push_back(cmd);
    }
    std::vector<std::string> expected{"login", "roomJoined", "createGame", "startChrono", "startGame"};
    for (int order = 1; order <= 6; ++order) {
        expected.insert(expected.end(), {"nextQuestion", "displayQuestion", "questionTimeout", "endQuestion"});
    }
    expected.insert(expected.end(), {"endGame", "reward"});
    EXPECT_EQ(skeleton, expected);
    for (const Json& m : alice->received) {
        if (LineClient::command(m) == "onMessage") {
            EXPECT_GE(LineClient::params(m)["sender"].get<long long>(), game::Lobby::FIRST_BOT_ID);
        }
    }

    // The amount is already paid when the reward arrives. The 10 of videoReward are not part of
    // it, or the balance would be up by 50.
    EXPECT_EQ(coinsOf(alice.session), coins + 40);
    EXPECT_EQ(tokensOf(alice.session), 2);
    EXPECT_EQ(me(alice.session, "stats")["stats"]["game.global.nbGames"], 1);
    // The room is gone once its match is over.
    EXPECT_TRUE(eventually([&] { return game().rooms() == 0; }));
}

}  // namespace
}  // namespace zolkavra::server
