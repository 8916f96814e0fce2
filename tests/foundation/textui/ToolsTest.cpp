/*
 * Checks the countdown and time text helpers and the balanced random pick against worked values.
 * Countdowns take seconds and time texts take milliseconds; both cut off what they cannot show
 * instead of rounding. The pick changes the array it is given, so its test reads the outcome from
 * the array as well as from the returned elements.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "foundation/utils/Tools.h"

using namespace zolkavra;

TEST(Tools, CountdownSplitsSecondsAndPadsTheTexts) {
    auto c = Tools::computeCountdown(3725);
    EXPECT_EQ(c.h, 1);
    EXPECT_EQ(c.m, 2);
    EXPECT_EQ(c.s, 5);
    EXPECT_EQ(c.sH, "01");
    EXPECT_EQ(c.sM, "02");
    EXPECT_EQ(c.sS, "05");

    auto long_ = Tools::computeCountdown(100 * 3600 + 59.9);
    EXPECT_EQ(long_.h, 100) << "hours are not capped at 24";
    EXPECT_EQ(long_.sH, "100");
    EXPECT_EQ(long_.sS, "59");

    auto zero = Tools::computeCountdown(0);
    EXPECT_EQ(zero.sH + ":" + zero.sM + ":" + zero.sS, "00:00:00");

    // Durations from the server may be absurd: they saturate instead of overflowing.
    auto huge = Tools::computeCountdown(1e300);
    // The total stops at 9e15 seconds: 9e15 / 3600 is 2.5e12 hours with no minutes or seconds left
    // over. The text below likewise amounts to 9e15 hundredths.
    EXPECT_EQ(huge.h, 2'500'000'000'000);
    EXPECT_EQ(huge.sM + ":" + huge.sS, "00:00");
    EXPECT_EQ(Tools::timeToString(1e300), "90000000000000''00");
}

// A deadline already past gives a negative duration; it shows as zero, never as
// "00:00:-1" or "0''-5".
TEST(Tools, DurationsBelowZeroShowAsZero) {
    // NaN compares false with everything, so a plain `d < 0` test would let it through; it has to
    // come out as zero too.
    const double cases[] = {-0.001, -0.5, -1, -59, -3725, -1e300, -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double d : cases) {
        const Tools::Countdown c = Tools::computeCountdown(d);
        EXPECT_EQ(c.sH + ":" + c.sM + ":" + c.sS, "00:00:00") << d;
        EXPECT_EQ(c.h + c.m + c.s, 0) << d;
        EXPECT_EQ(Tools::timeToString(d), "0''00") << d;
    }
}

TEST(Tools, TimeToStringGivesSecondsThenHundredths) {
    // 999 ms is 99.9 hundredths, cut to 99 and not rounded up to 1''00. Minutes are not split off:
    // 60000 ms stays 60 seconds.
    const std::pair<double, const char*> cases[] = {
        {12345, "12''34"}, {5009, "5''00"}, {999, "0''99"}, {0, "0''00"}, {60000, "60''00"}, {10, "0''01"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(Tools::timeToString(ms), text) << ms;
}

TEST(Tools, WeightRandomPicksAmongTheLeastUsed) {
    Value empty = Value::array();
    EXPECT_EQ(Tools::getWeightRandom(empty, "n"), nullptr);
    Value none;
    EXPECT_EQ(Tools::getWeightRandom(none, "n"), nullptr);

    Value arr = Value::array({{{"id", "a"}, {"n", 3}}, {{"id", "b"}, {"n", 1}}, {{"id", "c"}, {"n", 1}},
                              {{"id", "d"}, {"n", 2}}});
    std::map<std::string, int> picked;
    // Each call adds one to the count of the element it returns. Bringing all four to 3 takes 0 +
    // 2 + 2 + 1 = 5 calls, so the totals are certain although the order is random.
    for (int i = 0; i < 5; ++i) {
        Value* v = Tools::getWeightRandom(arr, "n");
        ASSERT_NE(v, nullptr);
        picked[(*v)["id"].get<std::string>()]++;
    }
    // b and c (1) come first, then d joins them at 2, then all four reach 3.
    int total = 0;
    for (const auto& entry : arr) total += entry["n"].get<int>();
    EXPECT_EQ(total, 3 + 1 + 1 + 2 + 5);
    for (const auto& entry : arr) EXPECT_EQ(entry["n"].get<int>(), 3);
    EXPECT_EQ(picked["a"], 0);
    EXPECT_EQ(picked["b"], 2);
    EXPECT_EQ(picked["c"], 2);
    EXPECT_EQ(picked["d"], 1);
}
