#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zolkavra::platform {

// Character and paragraph format of a text field; an unset field keeps what the text has.
struct TextFormat {
    // Font sizes a text may take; a field refuses any other (and any that is not a number).
    static constexpr double MIN_SIZE = 1, MAX_SIZE = 500;
    static bool validSize(double size) { return size >= MIN_SIZE && size <= MAX_SIZE; }

    std::optional<std::string> font;
    std::optional<double> size;
    std::optional<std::uint32_t> color;
    std::optional<bool> bold, italic, underline;
    std::optional<std::string> align;  // "left", "center", "right", "justify"
    std::optional<double> leading;

    // Fields set in `o` override these.
    TextFormat merged(const TextFormat& o) const {
        TextFormat r = *this;
        if (o.font) r.font = o.font;
        if (o.size) r.size = o.size;
        if (o.color) r.color = o.color;
        if (o.bold) r.bold = o.bold;
        if (o.italic) r.italic = o.italic;
        if (o.underline) r.underline = o.underline;
        if (o.align) r.align = o.align;
        if (o.leading) r.leading = o.leading;
        return r;
    }
};

}  // namespace zolkavra::platform
