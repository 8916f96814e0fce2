/*
 * Checks the schedule that QuestionTimeline derives from a question record and from a round's
 * result. Each test builds a small Value by hand, calls the static functions and compares the
 * order and times of the steps with fixed numbers, so no clock or stage takes part. The dues()
 * helper flattens the preparation steps so that whole lists can be compared at once.
 */
#include <gtest/gtest.h>

#include "view/game/QuestionTimeline.h"

using namespace zolkavra;
using Step = QuestionTimeline::Step;

namespace {

struct Due {
    Step step;
    double at;
    int zone;
    bool operator==(const Due&) const = default;
};

std::vector<Due> dues(const Value& q, bool eliminated = false) {
    std::vector<Due> out;
    for (const auto& e : QuestionTimeline::preparation(q, eliminated)) out.push_back({e.step, e.at, e.zone});
    return out;
}

}  // namespace

TEST(QuestionTimeline, StepsOfAPlainQuestionWithoutDisplayTime) {
    Value q = {{"startDelay", 8000}, {"totalTime", 10000}, {"answers", {"a", "b", "c", "d"}}};
    // Times count back from startDelay: 8000 - 4000 for the first zone, one more zone each 1000,
    // then bar and chat 500 before the start. The vectors compare by position, so the order of two
    // steps due together is fixed too.
    std::vector<Due> want = {{Step::Zone, 4000, 1},    {Step::Zone, 5000, 2},     {Step::Zone, 6000, 3},
                             {Step::Zone, 7000, 4},    {Step::Chrono, 7500, 0},   {Step::HideChat, 7500, 0},
                             {Step::Start, 8000, 0}};
    EXPECT_EQ(dues(q), want);
    EXPECT_EQ(QuestionTimeline::dispTime(q), 2000);
    EXPECT_EQ(QuestionTimeline::totalTime(q), 10000);
    // startDelay plus dispTime: 8000 + 2000, the default for an absent dispTime.
    EXPECT_EQ(QuestionTimeline::ghostReturn(q), 10000);
    // An eliminated player gets no bar.
    want.erase(want.begin() + 4);
    EXPECT_EQ(dues(q, true), want);
}

TEST(QuestionTimeline, ASpecialWithAShortDelayHasStepsInThePast) {
    Value q = {{"startDelay", 4000}, {"dispTime", 1500}, {"totalTime", 6000}, {"special", "ghost"}};
    auto d = dues(q);
    // 4000 - 5000 gives -1000: a step already past stays in the list with its negative time.
    ASSERT_EQ(d.front(), (Due{Step::SpecialMode, -1000, 0}));
    EXPECT_EQ(d[1], (Due{Step::Zone, 0, 1}));
    EXPECT_NE(std::find(d.begin(), d.end(), Due{Step::Announce, 2000, 0}), d.end());
    EXPECT_EQ(QuestionTimeline::ghostReturn(q), 5500);
}

TEST(QuestionTimeline, BadFieldsFromTheServerCountAsNothing) {
    Value q = {{"startDelay", "soon"}, {"dispTime", -5}, {"totalTime", nullptr}, {"special", 3}, {"answers", {"x", 2}}};
    EXPECT_EQ(QuestionTimeline::startDelay(q), 0);
    EXPECT_EQ(QuestionTimeline::dispTime(q), 2000);
    EXPECT_EQ(QuestionTimeline::totalTime(q), 0);
    EXPECT_EQ(QuestionTimeline::special(q), "");
    // Positions count from 1, and a number among the answers comes back as text.
    EXPECT_EQ(QuestionTimeline::answer(q, 2), "2");
    EXPECT_EQ(QuestionTimeline::answer(q, 3), "");
    EXPECT_EQ(QuestionTimeline::answer(q, 0), "");
    EXPECT_EQ(QuestionTimeline::answer(Value("no record"), 1), "");
}

TEST(QuestionTimeline, RevealOrderAndTimes) {
    struct Case {
        Value result;
        // Swaps the CORRECT and WRONG states but leaves the order and the times alone.
        bool bad;
        std::vector<std::tuple<int, std::string, double>> zones;
        double badge;
    };
    const std::vector<Case> cases = {
        {{{"wrongAnswerPos", {1, 2, 4}}, {"correctAnswerPos", 3}},
         false,
         {{1, "WRONG", 0}, {2, "WRONG", 700}, {4, "WRONG", 1400}, {3, "CORRECT", 2100}},
         2400},
        {{{"wrongAnswerPos", {2}}, {"correctAnswerPos", 1}}, false, {{2, "WRONG", 0}, {1, "CORRECT", 700}}, 1000},
        {{{"wrongAnswerPos", {2}}, {"correctAnswerPos", 1}}, true, {{2, "CORRECT", 0}, {1, "WRONG", 700}}, 1000},
        // Out of range, repeated, the correct one among the wrong, or no list: dropped.
        {{{"wrongAnswerPos", {9, 2, 2, 1, -1, "x"}}, {"correctAnswerPos", 1}},
         false,
         {{2, "WRONG", 0}, {1, "CORRECT", 700}},
         1000},
        {{{"wrongAnswerPos", "1,2"}, {"correctAnswerPos", 7}}, false, {}, 300},
    };
    // Zones follow each other by 700 and the badge comes 300 after the last one: 2100 + 300 = 2400
    // for four zones, 300 when no zone is left.
    for (const auto& c : cases) {
        auto plan = QuestionTimeline::reveal(c.result, c.bad);
        std::vector<std::tuple<int, std::string, double>> got;
        for (const auto& r : plan.zones) got.emplace_back(r.zone, r.state, r.at);
        EXPECT_EQ(got, c.zones) << c.result.dump();
        EXPECT_EQ(plan.badgeAt, c.badge) << c.result.dump();
        EXPECT_EQ(plan.rankingAt, 5500);
    }
}
