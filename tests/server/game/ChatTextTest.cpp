/*
 * Pins how chat text is cut and cleaned: cut() limits by characters and replaces broken bytes, and
 * clean() gives back the text to relay, or nothing.
 */
#include <gtest/gtest.h>

#include "game/ChatText.h"

namespace zolkavra::server::game {
namespace {

TEST(ChatText, CutsByCharactersNeverInsideOne) {
    const std::string persian = "سلام دوستان";  // two-byte letters
    EXPECT_EQ(ChatText::cut(persian, 4), "سلام");
    EXPECT_EQ(ChatText::cut("a😀b", 2), "a😀");
    EXPECT_EQ(ChatText::cut("abc", 10), "abc");
    // Broken UTF-8 becomes U+FFFD, controls a space.
    EXPECT_EQ(ChatText::cut("a\xff" "b\xe2\x82", 10), "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd");
    // The \r\n gives two spaces, one for each control character, and the line separator U+2028
    // gives one as well.
    EXPECT_EQ(ChatText::cut("a\r\nb\tc\xe2\x80\xa8" "d", 10), "a  b c d");
}

TEST(ChatText, TakesEmotesPhraseKeysAndFreeTextOnly) {
    const struct {
        const char* text;
        std::optional<std::string> relayed;
    } cases[] = {
        {"[happy]", "[happy]"},     {"[shame]", "[shame]"},       {"[hello]", std::nullopt},
        {"chat.thanks", "chat.thanks"}, {"chat.", std::nullopt}, {"chat.Thanks", std::nullopt},
        {"chat.a b", std::nullopt}, {"#hi", "#hi"},               {"#", std::nullopt},
        {"# \t", std::nullopt},     {"#<i>x</i>", "#<i>x</i>"},   {"plain", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatText::clean(c.text, 10), c.relayed) << c.text;
    // The # is not part of the limit: ten characters follow it, eleven in all.
    EXPECT_EQ(ChatText::clean("#0123456789abc", 10), "#0123456789");
}

}  // namespace
}  // namespace zolkavra::server::game
