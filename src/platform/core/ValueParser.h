#pragma once
// The one reader of JSON text into values, for every value that enters the app: call
// answers, the store, asset and clip files, options. Records and lists nest at most
// MAX_DEPTH deep, so that the library's recursive copy, compare and write of a value
// cannot run out of stack; records of any size are read in time proportional to it.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace zolkavra::platform {

class ValueParser {
public:
    // The app's one nesting limit: "[[1]]" nests 2 deep.
    static constexpr int MAX_DEPTH = 512;

    class Error : public std::runtime_error {
    public:
        Error(const std::string& what, std::size_t byte) : std::runtime_error(what), byte_(byte) {}
        // The byte at which reading stopped, counted from 1 (0: the text was empty).
        std::size_t byte() const { return byte_; }

    private:
        std::size_t byte_;
    };

    // Throws Error on malformed text (the empty text included), with the library
    // reader's message, or on nesting past MAX_DEPTH. A key given twice in a record
    // keeps its first place and its last value. Comments (// and /* */) are read as
    // blanks only when `comments` is set.
    static Value parse(std::string_view text, bool comments = false);
};

}  // namespace zolkavra::platform
