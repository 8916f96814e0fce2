#pragma once
// What a player may say in a match: one of the four emotes, a phrase of the phrase picker
// as its key ("chat." + id), or free text after a "#". Free text is cut to a number of
// characters and cleared of control characters; it goes out as plain text, never markup.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zolkavra::server::game {

class ChatText {
public:
    static constexpr std::size_t MAX_KEY_CHARS = 64;

    // The text to relay, or none for a text that is none of the three.
    static std::optional<std::string> clean(std::string_view text, std::size_t maxFreeChars);
    // The first `maxChars` characters of UTF-8 text; bytes that are not UTF-8 become U+FFFD
    // and control characters a space.
    static std::string cut(std::string_view text, std::size_t maxChars);
};

}  // namespace zolkavra::server::game
