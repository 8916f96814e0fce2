#pragma once
// Filters a display object can carry, drawn by the renderer and by bitmap snapshots
// alike: a colour matrix made of brightness and saturation, glows, and the blend mode.
#include <cstdint>

namespace zolkavra::platform {

// brightness 1 and saturation 1 leave colours as they are. Brightness above 1 moves each
// channel toward white (2 is white), below 1 toward black (0 is black); saturation 0 is
// grey, above 1 more colourful.
struct ColorMatrixFilter {
    double brightness = 1;
    double saturation = 1;
    bool isIdentity() const { return brightness == 1 && saturation == 1; }
    bool operator==(const ColorMatrixFilter&) const = default;
};

// A soft halo of one colour around (outer) or inside (inner) the drawn shape.
struct GlowFilter {
    std::uint32_t color = 0xFF0000;  // 0xRRGGBB
    double alpha = 1;
    double blurX = 6, blurY = 6;     // pixels
    double strength = 2;             // how far the halo's opacity is pushed toward full
    bool inner = false;
    bool operator==(const GlowFilter&) const = default;
};

enum class BlendMode : std::uint8_t { Normal, Screen };

}  // namespace zolkavra::platform
