/*
 * Checks that tester requests sent over the HTTP API, and a forced join asked straight of the
 * player store, are held back for a plain account and go through once trust() has been called for
 * it. Each test starts from the session that SetUp logs in. The settings test shows another way
 * in, where free coins are open without trust().
 */
#include <gtest/gtest.h>

#include <string>

#include "server/GameApiFixture.h"

namespace zolkavra::server {
namespace {

namespace e = api_errors;

// The app's tester mode marks requests ("force", "forceFlg", evolutions past the one
// reached); the server honours them only for an account that passed the admin check.
class TesterFlags : public testing::GameApiFixture {
protected:
    void SetUp() override {
        GameApiFixture::SetUp();
        session = login("device-tester");
    }

    std::string firstMission() { return me(session, "missions")["missions"][0]["missionId"]; }

    // Each tester request, before and after the check.
    void expectRefusedThenHonoured(bool trusted) {
        // The four requests go out before the first check, and the argument picks the side: one
        // call covers refused or honoured, not both. The mission id is noted first, to be compared
        // after the close and the reset.
        const std::string mission = firstMission();
        const Json closed = call("/user/closeMission", {{"missionId", mission}, {"force", "Y"}}, session.key);
        // Evolution 11 does not fail the save for a plain account; the answer brings it down to 1
        // instead.
        const Json avatar = call("/user/saveAvatar", {{"pseudo", "Tess"}, {"avatar", "1|"}, {"evol", "11"}}, session.key);
        const Json coins = call("/user/freeCoins", {{"amount", "1000"}}, session.key);
        const Json reset = call("/user/resetMissions", {}, session.key);
        if (trusted) {
            EXPECT_EQ(closed["success"], true);
            EXPECT_EQ(avatar["evol"], 11);
            EXPECT_EQ(coins["success"], true);
            EXPECT_EQ(reset, Json({{"success", true}}));
            EXPECT_EQ(firstMission(), mission);  // the reset opened it again
        } else {
            EXPECT_EQ(closed, error(e::MISSION_NOT_DONE));
            EXPECT_EQ(avatar["evol"], 1);  // held at the stage reached
            EXPECT_EQ(coins, error(e::NOT_ALLOWED));
            EXPECT_EQ(reset, error(e::NOT_ALLOWED));
            EXPECT_EQ(firstMission(), mission);
        }
    }

    Session session;
};

TEST_F(TesterFlags, IgnoredWithoutTheAdminCheckAndHonouredAfterIt) {
    const long long before = credits(session)["coins"];
    expectRefusedThenHonoured(false);
    EXPECT_EQ(credits(session)["coins"], before);

    // A wrong password must leave the account as it was, so the refusals are checked a second
    // time.
    ASSERT_EQ(call("/checkAdminPassword", {{"pwd", "guess"}}, session.key), Json({{"success", false}}));
    expectRefusedThenHonoured(false);

    trust(session);
    expectRefusedThenHonoured(true);
}

TEST_F(TesterFlags, AClosedModeJoinsOnlyForAnAdministratorWhoForcesIt) {
    // This is a copy, so the closed modes count only after setData puts it back.
    GameData data = server().players().data();
    data.modes["1"]["status"] = "CLOSED";
    data.modes["2"]["status"] = "MAINTENANCE";
    server().players().setData(data);
    PlayerStore& store = server().players();
    // Forcing alone and, below, trust alone are both refused; the join needs the two together.
    EXPECT_EQ(store.takeJoinPrice(session.userId, 1, true).error, e::MODE_CLOSED);
    EXPECT_EQ(store.takeJoinPrice(session.userId, 2, false).error, e::MODE_MAINTENANCE);
    trust(session);
    EXPECT_EQ(store.takeJoinPrice(session.userId, 1, false).error, e::MODE_CLOSED);
    EXPECT_TRUE(store.takeJoinPrice(session.userId, 1, true).ok());
}

TEST_F(TesterFlags, FreeCoinsCanBeOpenedToEveryoneBySetting) {
    GameData data = server().players().data();
    data.settings.freeCoinsOpen = true;
    server().players().setData(data);
    const long long before = credits(session)["coins"];
    EXPECT_EQ(call("/user/freeCoins", {{"amount", "1000"}}, session.key),
              Json({{"success", true}, {"amount", 1000}, {"coins", before + 1000}}));
    // One above freeCoinsMax and zero are both refused, so the open setting still keeps the range.
    EXPECT_EQ(call("/user/freeCoins", {{"amount", std::to_string(data.settings.freeCoinsMax + 1)}}, session.key),
              error(e::BAD_PARAMS));
    EXPECT_EQ(call("/user/freeCoins", {{"amount", "0"}}, session.key), error(e::BAD_PARAMS));
}

}  // namespace
}  // namespace zolkavra::server
