#pragma once
// The app's one door between values and JSON text. The HTTP call layer decodes its
// answers here.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/Value.h"
#include "platform/core/ValueParser.h"

namespace zolkavra {

class JSONUtil {
public:
    // Malformed text; what() carries the reader's message.
    class DecodeError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Records and lists nest at most this deep in decoded text: the app's one limit,
    // which every reader of values shares.
    static constexpr int MAX_DEPTH = platform::ValueParser::MAX_DEPTH;

    // Compact JSON, no blanks, written without recursion, so any depth is fine. A
    // whole number is written in plain digits, the exact value of the number, without
    // a decimal point ("2", never "2.0" or "1e+20"), -0 as 0; NaN and the infinities
    // as null. Texts that are not UTF-8 get replacement characters.
    static std::string encode(const Value& value);
    // Throws DecodeError on malformed text (the empty text included) and on nesting
    // deeper than MAX_DEPTH.
    static Value decode(std::string_view text);
};

}  // namespace zolkavra
