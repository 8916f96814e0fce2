/*
 * Runs tables of values through the conversions to a truth value, to text and to a number. A
 * failing row prints its value or the expected text, which tells the rows of one loop apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/utils/ValueUtil.h"

using namespace zolkavra;

TEST(ValueUtil, Truthiness) {
    // Text is judged by being empty or not, so "0" is true; a record or list is true even with
    // nothing in it.
    const std::pair<Value, bool> cases[] = {
        {nullptr, false}, {false, false}, {0, false}, {0.0, false}, {std::nan(""), false}, {"", false},
        {true, true},     {-1, true},     {0.5, true}, {"0", true},  {Value::object(), true}, {Value::array(), true},
    };
    for (auto& [v, expected] : cases) EXPECT_EQ(ValueUtil::truthy(v), expected) << v.dump();
}

TEST(ValueUtil, Text) {
    const std::pair<Value, std::string> cases[] = {
        {nullptr, "null"},   {"abc", "abc"},   {true, "true"},          {12, "12"},
        {-3, "-3"},          {12.0, "12"},     {0.1, "0.1"},            {853.3333333333334, "853.3333333333334"},
        {1e21, "1000000000000000000000"}, {-0.0, "0"}, {{{"a", 1}}, "{\"a\":1}"}, {Value::array({1, "x"}), "[1,\"x\"]"},
        // Records and lists are written as JSONUtil writes them: whole numbers plain.
        {{{"a", 2.0}, {"b", {1e20, 0.5}}}, "{\"a\":2,\"b\":[100000000000000000000,0.5]}"},
        // A record holding bytes that are not UTF-8 (a device name, say) still becomes text.
        {{{"n", "a\xff"}}, "{\"n\":\"a\xef\xbf\xbd\"}"},
    };
    for (auto& [v, expected] : cases) EXPECT_EQ(ValueUtil::text(v), expected) << expected;
}

TEST(ValueUtil, NumberFromText) {
    // An empty optional means "not a number" and differs from 0: empty text gives 0.0, null gives
    // nothing. Spaces around a number are ignored, but trailing letters, as in "12px", refuse the
    // whole text.
    const std::pair<Value, std::optional<double>> cases[] = {
        {" 12 ", 12.0},  {"", 0.0},          {"-7.5", -7.5},       {"1e3", 1000.0}, {true, 1.0},
        {false, 0.0},    {"abc", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
        {"12px", std::nullopt}, {nullptr, std::nullopt}, {Value::object(), std::nullopt},
    };
    for (auto& [v, expected] : cases) EXPECT_EQ(ValueUtil::number(v), expected) << v.dump();
}
