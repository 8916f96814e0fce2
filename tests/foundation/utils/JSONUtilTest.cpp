#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/network/FormEncoder.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/ValueUtil.h"

using namespace zolkavra;

TEST(JSONUtil, EncodesCompactAndDecodesBack) {
    Value v = {{"b", {1, 2.5, "x\"y", true, nullptr}}, {"a", Value::object()}, {"e", Value::array()}, {"whole", 3.0}};
    std::string text = JSONUtil::encode(v);
    EXPECT_EQ(text, R"({"b":[1,2.5,"x\"y",true,null],"a":{},"e":[],"whole":3})");
    EXPECT_EQ(JSONUtil::decode(text), v);
    EXPECT_EQ(JSONUtil::decode(" \"text\" "), "text");
    EXPECT_EQ(JSONUtil::encode("bad \xff utf-8"), "\"bad \xEF\xBF\xBD utf-8\"");
    EXPECT_EQ(JSONUtil::encode({{"k\xff\"", 1}}), "{\"k\xEF\xBF\xBD\\\"\":1}");
}

// Texts, keys and the other kinds come out as the library's writer has them.
TEST(JSONUtil, WritesTextsAsTheLibraryDoes) {
    const Value values[] = {
        "plain ascii / 123",
        "quote \" backslash \\ tab \t newline \n nul " + std::string(1, '\0') + " del \x7f",
        "\x01\x1f control",
        "سلام é 😀",
        "bad \xff \xc3 \xe2\x82 utf-8",
        {{"k\"\\", 1}, {"\x7f", -2}, {"é\xff", {true, false, nullptr}}, {"", Value::object()}},
        Value::array({Value::array(), Value::object(), Value::array({Value::array()})}),
        Value::binary({1, 2, 3}),
    };
    for (const Value& v : values)
        EXPECT_EQ(JSONUtil::encode(v), v.dump(-1, ' ', false, Value::error_handler_t::replace));
}

// A whole double is written as the whole number it is, as the game's server and the
// rest of its JSON writers do, in JSON text, value texts and form fields alike.
TEST(JSONUtil, WholeNumbersAreWrittenInPlainDigits) {
    const double max = std::numeric_limits<double>::max();
    const std::pair<double, std::string> cases[] = {
        {2.0, "2"},
        {-7.0, "-7"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
        {9007199254740992.0, "9007199254740992"},        // 2^53
        {9007199254740994.0, "9007199254740994"},        // past 2^53 still whole
        {9223372036854775808.0, "9223372036854775808"},  // 2^63: past int64
        {18446744073709551616.0, "18446744073709551616"},  // 2^64: past uint64
        {1e23, "99999999999999991611392"},                  // the exact value of the double
        {-1e21, "-1000000000000000000000"},
        {max, "17976931348623157" + std::string(292, '0')},
    };
    for (const auto& [d, digits] : cases) {
        // The largest double's digits past the 17th are not all zero; only their count is checked.
        const bool countOnly = d == max;
        for (const std::string& got : {JSONUtil::encode(d), ValueUtil::text(d), FormEncoder::fieldText(d)}) {
            if (countOnly) {
                EXPECT_EQ(got.size(), digits.size());
                EXPECT_EQ(got.substr(0, 17), digits.substr(0, 17));
            } else {
                EXPECT_EQ(got, digits) << d;
            }
        }
        EXPECT_EQ(JSONUtil::encode(Value{{"v", d}}), "{\"v\":" + JSONUtil::encode(d) + "}");
        EXPECT_EQ(FormEncoder::encode({{"v", d}}), "v=" + FormEncoder::escape(ValueUtil::text(d)));
        // The digits read back as the same number.
        EXPECT_EQ(JSONUtil::decode(JSONUtil::encode(d)).get<double>(), d) << digits;
    }
    const std::pair<Value, std::string> others[] = {
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {1e-7, "1e-07"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& [v, text] : others) EXPECT_EQ(JSONUtil::encode(v), text) << text;
    // The largest double with a fraction keeps it.
    const Value back = JSONUtil::decode(JSONUtil::encode(4503599627370495.5));
    EXPECT_TRUE(back.is_number_float());
    EXPECT_EQ(back.get<double>(), 4503599627370495.5);
}

TEST(JSONUtil, MalformedTextThrowsWithTheReadersMessage) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::pair<std::string, std::string> cases[] = {
        {"", "syntax error"},     {"{", "syntax error"},    {"[1,]", "syntax error"},
        {"nope", "syntax error"}, {"{\"a\":1} x", "syntax error"}, {"<html>404</html>", "syntax error"},
        {"[1e400]", "number overflow"}, {"// c\n1", "syntax error"},  // comments are for asset files only
        {deep, "nesting deeper than 512 levels"},
    };
    for (const auto& [text, part] : cases) {
        try {
            JSONUtil::decode(text);
            ADD_FAILURE() << "no error for " << text.substr(0, 20);
        } catch (const JSONUtil::DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << text.substr(0, 20) << ": " << e.what();
        }
    }
}

TEST(JSONUtil, NestingUpToTheLimitIsRead) {
    std::string ok = std::string(JSONUtil::MAX_DEPTH, '[') + std::string(JSONUtil::MAX_DEPTH, ']');
    EXPECT_NO_THROW(JSONUtil::decode(ok));
    // Brackets inside texts are not nesting.
    std::string quoted(1, '"');
    quoted.append(5000, '[');
    quoted += "\\\"\"";
    std::string expected(5000, '[');
    expected += '"';
    EXPECT_EQ(JSONUtil::decode(quoted), expected);
}

// A record of many keys, from a JSON answer or a form-variables answer, is read in
// time proportional to its size; a name given again keeps its first place and takes
// the last value.
TEST(JSONUtil, RecordsOfManyKeysAreReadWhole) {
    const int keys = 100000;
    std::string json = "{", form;
    for (int i = 0; i < keys; ++i) {
        json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"" + std::to_string(i) + "\"";
        form += (i ? "&k" : "k") + std::to_string(i) + "=" + std::to_string(i);
    }
    json += ",\"k10\":\"last\"}";
    form += "&k10=last";
    for (const Value& v : {JSONUtil::decode(json), FormEncoder::decode(form)}) {
        ASSERT_EQ(v.size(), static_cast<std::size_t>(keys));
        EXPECT_EQ(std::next(v.begin(), 10).key(), "k10");
        EXPECT_EQ(v["k10"], "last");
        EXPECT_EQ(v["k99999"], "99999");
        EXPECT_EQ(std::prev(v.end()).key(), "k99999");
    }
}
