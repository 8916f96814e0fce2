#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/RecordBuilder.h"
#include "platform/core/ValueParser.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// The text of every value with its kind, so that 1, 1.0 and "1" differ, and in order.
std::string typed(const Value& v) {
    std::string out = v.type_name();
    out += ' ';
    out += v.dump(-1, ' ', false, Value::error_handler_t::replace);
    return out;
}

// `{"k0":0,"k1":1,...}` with `keys` keys.
std::string manyKeys(int keys, const std::string& tail = "") {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + tail + "}";
}

std::string nested(int depth, const std::string& open, const std::string& close, const std::string& core = "1") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += core;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

}  // namespace

// Every text reads as the library's own reader has it: same values, kinds, key order,
// and the rule for a key given twice (first place, last value).
TEST(ValueParser, ReadsAsTheLibraryReader) {
    const std::string texts[] = {
        "0", "-0", "-0.0", "1.5e3", "1E-2", "9223372036854775807", "-9223372036854775808",
        "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
        "  \t\n\"x\"\r\n", "\"\\u00e9\\ud83d\\ude00\\n\\\"\"", "\xEF\xBB\xBF{\"bom\":1}", "true", "null",
        "[]", "{}", "[[],{},[{}]]", "{\"b\":1,\"a\":[1,2.5,\"x\",false,null]}",
        "{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":{\"x\":1},\"a\":[2]}", "{\"\":1,\"\":2}",
        // Big enough for the index, with keys given again near the start, in the middle and at the end.
        manyKeys(100, ",\"k3\":\"again\",\"k50\":{\"n\":1},\"k99\":null,\"new\":1,\"k3\":\"last\""),
        "[" + manyKeys(40, ",\"k0\":0.5") + "," + manyKeys(40) + "]",
    };
    for (const std::string& text : texts) {
        Value expected = Value::parse(text);
        Value got;
        ASSERT_NO_THROW(got = ValueParser::parse(text)) << text.substr(0, 40);
        EXPECT_EQ(typed(got), typed(expected)) << text.substr(0, 40);
        EXPECT_EQ(got, expected) << text.substr(0, 40);
    }
}

// Malformed texts give the library's message and the byte where reading stopped, which
// the asset loader turns into a line and column.
TEST(ValueParser, MalformedTextGivesTheReadersMessageAndByte) {
    const std::string texts[] = {
        "", "   ", "{", "[1,]", "nope", "{\"a\":1} x", "<html>404</html>", "{\"a\" 1}", "\"open",
        "\"bad \\x escape\"", "[1e400]", "{\"a\":1,}", "// comment\n{}", "01",
    };
    for (const std::string& text : texts) {
        std::string message;
        std::size_t byte = 0;
        try {
            Value read = Value::parse(text);
            ADD_FAILURE() << "the library reads " << text << " as " << read.dump();
        } catch (const nlohmann::json::parse_error& e) {
            message = e.what();
            byte = e.byte;
        } catch (const nlohmann::json::exception& e) {
            message = e.what();  // a number out of range carries no byte
        }
        try {
            (void)ValueParser::parse(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const ValueParser::Error& e) {
            EXPECT_EQ(std::string(e.what()), message) << text;
            if (byte) {
                EXPECT_EQ(e.byte(), byte) << text;
            }
        }
    }
    // Comments only where asked for (asset and clip files).
    EXPECT_EQ(ValueParser::parse("// c\n{\"a\":/* [ { */1}", true), (Value{{"a", 1}}));
}

TEST(ValueParser, NestingPastTheLimitIsRefusedAtItsBracket) {
    const int limit = ValueParser::MAX_DEPTH;
    struct Case {
        std::string text;
        bool comments;
        std::size_t byte;  // 0: read
    };
    const std::string prefix = "// [[[[ {\n";
    const Case cases[] = {
        {nested(limit, "[", "]"), false, 0},
        {nested(limit - 1, "{\"a\":", "}", "[]"), false, 0},
        {nested(limit / 2, "[{\"k\":", "}]"), false, 0},
        {nested(limit + 1, "[", "]"), false, static_cast<std::size_t>(limit + 1)},
        {nested(limit + 1, "{\"a\":", "}"), false, static_cast<std::size_t>(5 * limit + 1)},
        {nested(100000, "[", "]"), false, static_cast<std::size_t>(limit + 1)},
        {nested(100000, "{\"a\":", "}"), false, static_cast<std::size_t>(5 * limit + 1)},
        {nested(50000, "[{\"k\":", "}]"), false, static_cast<std::size_t>(3 * limit + 1)},
        // Brackets inside texts and comments are no nesting.
        {"[\"" + std::string(5000, '[') + "\\\"{\"]", false, 0},
        {prefix + nested(limit, "[", "]"), true, 0},
        {prefix + nested(limit + 1, "[", "]"), true, prefix.size() + limit + 1},
        // Unclosed: refused for its depth before the text runs out.
        {std::string(100000, '['), false, static_cast<std::size_t>(limit + 1)},
    };
    for (const Case& c : cases) {
        const std::string head = c.text.substr(0, 30);
        if (!c.byte) {
            EXPECT_NO_THROW(ValueParser::parse(c.text, c.comments)) << head;
            continue;
        }
        try {
            (void)ValueParser::parse(c.text, c.comments);
            ADD_FAILURE() << "no error for " << head;
        } catch (const ValueParser::Error& e) {
            EXPECT_EQ(std::string(e.what()), "nesting deeper than " + std::to_string(limit) + " levels") << head;
            EXPECT_EQ(e.byte(), c.byte) << head;
        }
    }
}

// 100,000 keys held a frame for seconds when each key was looked up by a scan; the
// bench json_bench shows the cost per byte.
TEST(ValueParser, RecordsWithManyKeysKeepTheirOrderAndTheRuleForRepeatedKeys) {
    const int keys = 100000;
    Value v = ValueParser::parse(manyKeys(keys, ",\"k7\":\"again\",\"k99998\":true,\"extra\":1"));
    ASSERT_EQ(v.size(), static_cast<std::size_t>(keys + 1));
    auto it = v.begin();
    for (int i = 0; i < keys; ++i, ++it) ASSERT_EQ(it.key(), "k" + std::to_string(i));
    EXPECT_EQ(it.key(), "extra");
    EXPECT_EQ(v["k7"], "again");
    EXPECT_EQ(v["k99998"], true);
    EXPECT_EQ(v["k99999"], 99999);
}

// Small records are scanned, bigger ones indexed: both keep the library's rule for a
// key given again.
TEST(ValueParser, RecordBuilderFillsAsTheRecordsOwnLookup) {
    for (int keys : {3, 31, 32, 33, 200, 2000}) {
        Value record = 5, expected = Value::object();
        RecordBuilder builder(record);
        for (int round = 0; round < 3; ++round) {
            for (int i = round; i < keys; i += round + 1) {
                const std::string key = "k" + std::to_string((i * 7919) % keys);
                builder.slot(key) = round;
                expected[key] = round;
            }
        }
        builder.finish();
        EXPECT_EQ(typed(record), typed(expected)) << keys;
    }
}
