#include <gtest/gtest.h>

#include "game/Scoring.h"

namespace zolkavra::server::game {
namespace {

TEST(Scoring, PointsFallInEqualSharesOfTheAnswerTime) {
    const struct {
        std::int64_t at;
        int points;
    } cases[] = {{-50, 5}, {0, 5}, {1999, 5}, {2000, 4}, {5000, 3}, {7999, 2}, {8000, 1}, {9999, 1}, {10000, 1}, {20000, 1}};
    for (const auto& c : cases) EXPECT_EQ(Scoring::points(c.at, 10000, 5), c.points) << c.at;
    EXPECT_EQ(Scoring::points(0, 10000, 1), 1);
    EXPECT_EQ(Scoring::points(0, 0, 5), 1);
}

TEST(Scoring, ABadQuestionWantsAWrongAnswerAndNoAnswerIsNeverRight) {
    EXPECT_TRUE(Scoring::isRight(2, 2, ""));
    EXPECT_FALSE(Scoring::isRight(3, 2, "glu"));
    EXPECT_FALSE(Scoring::isRight(2, 2, "bad"));
    EXPECT_TRUE(Scoring::isRight(3, 2, "bad"));
    EXPECT_FALSE(Scoring::isRight(0, 2, "bad"));
    EXPECT_FALSE(Scoring::isRight(5, 2, "bad"));
}

TEST(Scoring, TheEmptiestWrongZoneIsRevealedFirst) {
    EXPECT_EQ(Scoring::revealOrder(2, {0, 0, 3, 1, 2}), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(Scoring::revealOrder(1, {0, 9, 1, 1, 0}), (std::vector<int>{4, 2, 3}));
    EXPECT_EQ(Scoring::revealOrder(4, {}), (std::vector<int>{1, 2, 3}));
}

TEST(Scoring, RanksThePlayersStillInThenTheEliminatedLatestFirst) {
    using S = Scoring::Standing;
    std::vector<S> standings{
        {10, 5000, false, 0, 2, 0, 0},  // behind on time
        {10, 4000, false, 0, 1, 1, 0},
        {12, 9000, false, 0, 3, 2, 0},
        {30, 1000, true, 1, 4, 3, 0},   // out at the first cut: its score counts no more
        {5, 1000, true, 2, 6, 4, 0},    // out at the second cut, ranked 6 then
        {4, 1000, true, 2, 5, 5, 0},    // out at the second cut, ranked 5 then
        {10, 4000, false, 0, 0, 6, 0},  // a tie in every way: the earlier arrival first
    };
    Scoring::rank(standings);
    std::vector<int> ranks;
    for (const S& s : standings) ranks.push_back(s.rank);
    EXPECT_EQ(ranks, (std::vector<int>{4, 2, 1, 7, 6, 5, 3}));
}

}  // namespace
}  // namespace zolkavra::server::game
