#pragma once
// The gallery's small print under the art: a bold centred line in the gallery's own font.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"

namespace zolkavra::screens {

inline constexpr std::uint32_t CAPTION_LILAC = 0xd7ccff;
inline constexpr std::uint32_t CAPTION_CREAM = 0xfff3c4;

// Centred on x, its top at y; the box is `lineHeight` times the size tall.
inline platform::TextFieldPtr caption(platform::Sprite& parent, double x, double y, double width,
                                      const std::string& text, double size = 13, std::uint32_t colour = CAPTION_LILAC,
                                      double lineHeight = 1.5) {
    auto tf = std::make_shared<platform::TextField>();
    platform::TextFormat format;
    format.font = "DejaVu Sans";
    format.size = size;
    format.bold = true;
    format.color = colour;
    format.align = "center";
    tf->setDefaultTextFormat(format);
    tf->setSelectable(false);
    tf->setBoxSize(width, size * lineHeight);
    tf->setX(x - width / 2);
    tf->setY(y);
    tf->setText(text);
    parent.addChild(tf);
    return tf;
}

}  // namespace zolkavra::screens
