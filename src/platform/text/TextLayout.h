#pragma once
// A laid-out text: line breaks, measures and positions of a text field's text, made by
// the layout engine (pango, behind this header). Coordinates are the text's own, from
// the top-left of the first line; a field puts them inside its gutter.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayoutMarkup.h"

namespace zolkavra::platform {

class TextLayout {
public:
    struct Impl;  // the engine's objects, for the renderer

    struct Line {
        std::size_t start = 0, length = 0;  // bytes of the text
        double x = 0, y = 0, width = 0, height = 0, ascent = 0;
    };

    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Lays the text out. `format` is the field's whole format; the runs override it
    // except for the fields that `fixed` sets. A width above 0 with wrap breaks lines
    // there; otherwise lines break only at line ends and align within `width`.
    void build(const std::string& text, const std::vector<TextRun>& runs, const TextFormat& format,
               const TextFormat& fixed, double width, bool wrap);

    double textWidth() const { return textWidth_; }
    double textHeight() const { return textHeight_; }
    const std::vector<Line>& lines() const { return lines_; }
    int numLines() const { return static_cast<int>(lines_.size()); }
    // Line holding the byte, or -1 outside the text.
    int lineOfByte(std::size_t byte) const;
    // Box of the character starting at the byte (its advance and line height).
    std::optional<Rect> byteBounds(std::size_t byte) const;
    // Byte of the character at a point (the nearest one on the nearest line).
    std::size_t byteAtPoint(double x, double y) const;
    // The caret before the byte (x, top, height).
    Rect caret(std::size_t byte) const;
    // The text starts right to left: its first strong character is Persian, Arabic, ...
    bool rightToLeft() const { return rightToLeft_; }
    // Where the layout stands in the box: negative when an unbroken right-to-left line is
    // wider than the box, so that its start stays at the right edge and its end is cut.
    double originX() const { return originX_; }
    // Some run sets its own colour, so the text is not of one colour.
    bool coloredRuns() const { return coloredRuns_; }
    std::size_t textBytes() const { return bytes_; }

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    std::vector<Line> lines_;
    double textWidth_ = 0, textHeight_ = 0, originX_ = 0;
    bool rightToLeft_ = false, coloredRuns_ = false;
    std::size_t bytes_ = 0;
};

}  // namespace zolkavra::platform
