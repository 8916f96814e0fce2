#include <gtest/gtest.h>

#include "foundation/utils/JSONUtil.h"

using namespace zolkavra;

TEST(JSONUtil, EncodesCompactAndDecodesBack) {
    Value v = {{"b", {1, 2.5, "x\"y", true, nullptr}}, {"a", Value::object()}, {"whole", 3.0}};
    std::string text = JSONUtil::encode(v);
    EXPECT_EQ(text, R"({"b":[1,2.5,"x\"y",true,null],"a":{},"whole":3.0})");
    Value back = JSONUtil::decode(text);
    EXPECT_EQ(back, v);
    EXPECT_TRUE(back["whole"].is_number_float());
    EXPECT_EQ(JSONUtil::decode(" \"text\" "), "text");
    EXPECT_EQ(JSONUtil::encode("bad \xff utf-8"), "\"bad \xEF\xBF\xBD utf-8\"");
}

TEST(JSONUtil, MalformedTextThrowsWithTheReadersMessage) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {std::string(), std::string("{"), std::string("[1,]"), std::string("nope"),
                                    std::string("{\"a\":1} x"), std::string("<html>404</html>"), deep}) {
        try {
            JSONUtil::decode(text);
            ADD_FAILURE() << "no error for " << text.substr(0, 20);
        } catch (const JSONUtil::DecodeError& e) {
            EXPECT_NE(std::string(e.what()), "") << text.substr(0, 20);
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
