/*
 * Checks the achievement record built at the end of a match from the player's statistics, the mode
 * and the score of the second player, and the lookup of single statistics by path. The mode
 * decides which keys the record holds at all, so a missing key differs from one that is false.
 */
#include <gtest/gtest.h>

#include "view/game/MatchAchievements.h"

using namespace zolkavra;

namespace {

// Only the values that the tests vary are parameters; the other counters are fixed.
Value stats(double rank, double score, double jumps, double crowns = 0, double questions = 10) {
    return {{"rank", rank},
            {"score", score},
            {"questOrder", questions},
            {"userStats",
             {{"nbWrong_bad", 1}, {"nbChangeMind", 2}, {"nbCrowns", crowns}, {"nbJustInTime", 4}, {"nbLast", 0},
              {"jumps", jumps}, {"nbCorrectAloneOver20", 0}}}};
}

}  // namespace

TEST(MatchAchievements, ChaosModeCountsAndConditions) {
    // 59 jumps leave BounceItOutDude false; the last three numbers come back unchanged as the
    // Plimbo counts.
    auto d = MatchAchievements::build({stats(1, 40, 59), 2, 20, 3, 1, 2});
    EXPECT_EQ(d["BounceItOutDude"], false);
    EXPECT_EQ(d["Chaostastico"], true);
    EXPECT_EQ(d["KoChaos"], true);
    EXPECT_EQ(d["HotCochaos"], true);
    EXPECT_EQ(d["PlimboGiggly"], 3);
    EXPECT_EQ(d["PlimboGrounchy"], 1);
    EXPECT_EQ(d["PlimboRider"], 2);
    EXPECT_FALSE(d.contains("PanicMaster"));
}

TEST(MatchAchievements, PanicAndPrivateRooms) {
    auto d = MatchAchievements::build({stats(2, 15, 30, 10, 10), 1});
    EXPECT_EQ(d["PanicMaster"], true);
    EXPECT_EQ(d["BoingBoing"], true);
    EXPECT_EQ(d["TeachersPanickyPet"], true);
    EXPECT_EQ(MatchAchievements::build({stats(1, 40, 60), 3}).size(), 9u);
}

TEST(MatchAchievements, GonzalesNeedsTenPointsOverTheSecond) {
    // 25 against 15 is just the ten points needed and 25 against 16 is nine. A second score of -1
    // gives false, although the plain difference would be 26.
    EXPECT_EQ(MatchAchievements::build({stats(1, 25, 0), 1, 15})["PlimboGonzales"], true);
    EXPECT_EQ(MatchAchievements::build({stats(1, 25, 0), 1, 16})["PlimboGonzales"], false);
    EXPECT_EQ(MatchAchievements::build({stats(1, 25, 0), 1, -1})["PlimboGonzales"], false);
}

TEST(MatchAchievements, StatisticsByDottedPath) {
    Value nested = {{"game", {{"global", {{"nbGames", 12}}}}}};
    // Here the whole dotted path is one key, which has to be found as well as the nested form.
    Value flat = {{"game.global.nbGames", 22}};
    EXPECT_EQ(MatchAchievements::stat(nested, "game.global.nbGames"), 12);
    EXPECT_EQ(MatchAchievements::stat(flat, "game.global.nbGames"), 22);
    EXPECT_TRUE(MatchAchievements::stat(nested, "game.chaos.winningStreak").is_null());
    // A value that is no object gives null, as a missing path does.
    EXPECT_TRUE(MatchAchievements::stat(Value("x"), "a").is_null());
}
