/*
 * Converts between form text and an ordered list of fields: parse splits and then decodes, build
 * encodes and then joins. Escaped separators inside a name or value therefore survive both ways.
 * Repeated names are all kept, and field picks the first.
 */
#include "FormCodec.h"

namespace zolkavra::server {

namespace {

// The -1 for any other character is how decode tells a broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FormCodec::decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // An escape needs two more characters: "%2B" gives 2 * 16 + 11 = 43, a plus sign,
            // while "100%" and "%zz" are copied unchanged.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormCodec::encode(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A char may be negative; unsigned, byte 0xC3 gives the digit indexes 12 and 3, thus
        // "%C3".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

Fields FormCodec::parse(std::string_view text) {
    Fields fields;
    std::size_t start = 0;
    // In "a=1&&b" the pairs start at 0, 4 and 5, and the empty one at 4 is skipped. After the last
    // pair start is past the size, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) {
                fields.emplace_back(decode(pair), std::string());
            } else {
                // Only the first "=" splits, so "x=a=b" is the field x with the value "a=b".
                fields.emplace_back(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return fields;
}

std::string FormCodec::build(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        // The "=" is written even for an empty value, so a field parsed from "b" comes back as
        // "b=".
        out += encode(name);
        out += '=';
        out += encode(value);
    }
    return out;
}

std::optional<std::string> FormCodec::field(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return std::nullopt;
}

}  // namespace zolkavra::server
