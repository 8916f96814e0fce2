#pragma once
// The app's one door between values and JSON text. The HTTP call layer decodes its
// answers here.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace zolkavra {

class JSONUtil {
public:
    // Malformed text; what() carries the reader's message.
    class DecodeError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Records and lists nest at most this deep in decoded text, so that writing a
    // value back out (recursive) cannot run out of stack.
    static constexpr int MAX_DEPTH = 512;

    // Compact JSON, no blanks. Texts that are not UTF-8 get replacement characters.
    static std::string encode(const Value& value);
    // Throws DecodeError on malformed text (the empty text included).
    static Value decode(std::string_view text);
};

}  // namespace zolkavra
