/*
 * Decides whether a chat message is accepted and in what form. clean() lets through a listed emote
 * or a phrase key unchanged, and free text marked by a leading "#" after cut() has shortened it;
 * anything else gives nullopt. cut() decodes the UTF-8 one code point at a time, blanks the
 * controls and encodes it again, so its output is valid UTF-8 even when the input is not.
 */
#include "ChatText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace zolkavra::server::game {

namespace {

constexpr std::array<std::string_view, 4> EMOTES = {"[happy]", "[angry]", "[bravo]", "[shame]"};

// Something must follow the prefix, and the length limit includes the prefix: "chat.hello_2"
// passes, "chat." and "chat.Hello" do not. The casts matter because islower() and isdigit() are
// undefined for negative char values.
bool isPhraseKey(std::string_view text) {
    constexpr std::string_view prefix = "chat.";
    if (text.size() <= prefix.size() || text.size() > ChatText::MAX_KEY_CHARS || text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    const std::string_view id = text.substr(prefix.size());
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Expects a valid code point, as decode() delivers; it checks nothing itself. U+00E9 becomes the
// two bytes C3 A9.
void append(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The code point at `i` and its length; U+FFFD and 1 for a byte that starts no valid sequence.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t i) {
    // The length of 1 makes the caller step over just the bad byte, so it moves forward and can
    // pick up a valid sequence right behind it.
    constexpr std::pair<std::uint32_t, std::size_t> bad{0xfffd, 1};
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) return {byte, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    // "least" is the smallest code that needs this many bytes. It exposes overlong forms: C0 AF
    // decodes to 2F, below 80, and is refused further down.
    if ((byte >> 5) == 0x6) { length = 2; code = byte & 0x1f; least = 0x80; }
    else if ((byte >> 4) == 0xe) { length = 3; code = byte & 0x0f; least = 0x800; }
    else if ((byte >> 3) == 0x1e) { length = 4; code = byte & 0x07; least = 0x10000; }
    else return bad;
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (i + length > text.size()) return bad;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xc0) != 0x80) return bad;
        code = (code << 6) | (next & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return bad;
    return {code, length};
}

}  // namespace

// The limit counts code points, not bytes, so the result can take up to four bytes for each. An
// invalid byte counts as one character and comes out as U+FFFD, three bytes long.
std::string ChatText::cut(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < maxChars; ++count) {
        auto [code, length] = decode(text, i);
        i += length;
        // Line breaks and other controls would let one message draw over the chat lines.
        if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 || code == 0x2029) code = ' ';
        append(out, code);
    }
    return out;
}

std::optional<std::string> ChatText::clean(std::string_view text, std::size_t maxFreeChars) {
    if (std::find(EMOTES.begin(), EMOTES.end(), text) != EMOTES.end()) return std::string(text);
    if (isPhraseKey(text)) return std::string(text);
    if (text.size() > 1 && text.front() == '#') {
        const std::string free = cut(text.substr(1), maxFreeChars);
        // Tested after the cut, so a message of nothing but line breaks, by now spaces, is refused
        // too. An empty result also counts as all blank.
        if (std::all_of(free.begin(), free.end(), [](char c) { return c == ' '; })) return std::nullopt;
        return "#" + free;
    }
    return std::nullopt;
}

}  // namespace zolkavra::server::game
