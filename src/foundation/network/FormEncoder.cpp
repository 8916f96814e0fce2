/*
 * Turns records into form-encoded text and back, byte by byte and with no state between calls.
 * encode passes each key and each fieldText through escape, so an "&" or "=" inside a value cannot
 * be taken for a separator. For the same reason decode splits at the separators first and
 * unescapes the pieces afterwards.
 */
#include "FormEncoder.h"

#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/RecordBuilder.h"

namespace zolkavra {

namespace {

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

// -1 marks a character that is no hex digit; unescape tests for it before it combines two digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FormEncoder::escape(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and index outside HEX;
        // unsigned, it gives digits 12 and 3, "%C3".
        auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string FormEncoder::unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, "A". A "%4" at the very end lacks its second digit and
            // is copied as it stands.
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormEncoder::fieldText(const Value& value) {
    if (value.is_object() || value.is_array()) return JSONUtil::encode(value);
    return ValueUtil::text(value);
}

std::string FormEncoder::encode(const Value& record) {
    std::string out;
    if (!record.is_object()) return out;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!out.empty()) out += '&';
        out += escape(it.key());
        out += '=';
        out += escape(fieldText(it.value()));
    }
    return out;
}

Value FormEncoder::decode(std::string_view text) {
    Value out = Value::object();
    // Answers may carry many names; the record's own lookup would scan for each.
    platform::RecordBuilder fields(out);
    std::size_t start = 0;
    // The last pair sets start to size + 1, which ends the loop; an empty pair, as in "a=1&&b=2",
    // is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            // Only the first "=" splits: "a=b=c" gives a the text "b=c", and a name without "="
            // gets an empty text.
            std::string name = unescape(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : unescape(pair.substr(eq + 1));
            if (!name.empty()) fields.slot(std::move(name)) = std::move(value);
        }
        start = end + 1;
    }
    fields.finish();
    return out;
}

}  // namespace zolkavra
