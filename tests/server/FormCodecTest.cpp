/*
 * Tests that FormCodec turns form text into ordered fields and back, keeping repeated names.
 */
#include <gtest/gtest.h>

#include "FormCodec.h"

namespace zolkavra::server {
namespace {

struct ParseCase {
    const char* text;
    Fields fields;
};

TEST(FormCodec, ParsesFieldsInOrder) {
    // Empty pieces between "&" give no field, and only the first "=" splits. A broken escape such
    // as "%zz" or a lone "%" stays as it is instead of failing the parse.
    const ParseCase cases[] = {
        {"b=2&a=1", {{"b", "2"}, {"a", "1"}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"name=two+words&x=%41%62", {{"name", "two words"}, {"x", "Ab"}}},
        {"empty=&flag", {{"empty", ""}, {"flag", ""}}},
        {"&&a=1&", {{"a", "1"}}},
        {"", {}},
        {"eq=a=b", {{"eq", "a=b"}}},
        {"bad=%zz%4&end=%", {{"bad", "%zz%4"}, {"end", "%"}}},
        {"fa=%D8%B3%D9%84%D8%A7%D9%85", {{"fa", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}}},
        {"k%26=v%3D", {{"k&", "v="}}},
    };
    for (const auto& c : cases) EXPECT_EQ(FormCodec::parse(c.text), c.fields) << c.text;
}

TEST(FormCodec, BuildRoundTrips) {
    // The pair of two empty texts must survive as well, although parse drops empty pieces.
    const Fields fields = {{"details", "{\"model\":\"X 1\",\"os\":\"a&b=c\"}"}, {"locale", "fa_IR"},
                           {"plus", "1+1"}, {"utf8", "\xD8\xB3"}, {"", ""}};
    const std::string text = FormCodec::build(fields);
    EXPECT_EQ(text.rfind("details=%7B%22model%22%3A%22X+1%22%2C%22os%22%3A%22a%26b%3Dc%22%7D&locale=fa_IR&", 0), 0u)
        << text;
    EXPECT_EQ(FormCodec::parse(text), fields);
    EXPECT_EQ(FormCodec::encode("a b+c~"), "a+b%2Bc~");
}

}  // namespace
}  // namespace zolkavra::server
