#pragma once
// Filters a display object can carry, drawn by the renderer and by bitmap snapshots
// alike: a colour matrix made of brightness and saturation, glows, and the blend mode.
// An object with any of them is drawn with its children as one image: its glows in
// order (each sees the shape with the halos before it), then its colour matrix (so a
// greyed object is greyed with its halo), then its colour transform and alpha, and the
// image is composited by the blend mode. Values out of range are clamped; a value that
// is not a number leaves a colour matrix value at 1 and a glow value at 0.
#include <cstdint>

namespace zolkavra::platform {

// brightness 1 and saturation 1 leave colours as they are. Brightness above 1 moves each
// channel toward white (2 is white), below 1 toward black (0 is black); kept within 0 to
// 2. Saturation 0 is grey (the luminance, with Rec. 709 weights 0.2126, 0.7152, 0.0722),
// above 1 more colourful (up to 10), each channel moved away from the grey. Alpha stays.
struct ColorMatrixFilter {
    double brightness = 1;
    double saturation = 1;
    bool isIdentity() const { return brightness == 1 && saturation == 1; }
    bool operator==(const ColorMatrixFilter&) const = default;
};

// A soft halo of one colour around (outer: behind the object, seen outside its shape) or
// inside (inner: over the object, within its shape, strongest at its edges) the drawn
// shape of the object with its children.
struct GlowFilter {
    std::uint32_t color = 0xFF0000;  // 0xRRGGBB
    double alpha = 1;                // 0 to 1
    // Device pixels, 0 to 255: the spread (variance) of a box blur that wide, made of three
    // box passes that approximate a Gaussian; the halo reaches at most 0.9 x blur + 2
    // pixels beyond the shape. Blurs do not scale with the object: a glow drawn on a scaled
    // object, or into a bitmap through a scaling matrix, keeps its size in pixels.
    double blurX = 6, blurY = 6;
    // The blurred alpha is multiplied by strength (0 to 255) and capped at full, so a
    // strong glow is a solid rim fading out at its edge.
    double strength = 2;
    bool inner = false;
    bool operator==(const GlowFilter&) const = default;
};

// Screen: the object with its children lightens what lies below, 1 - (1 - a)(1 - b) on
// each channel (cairo's SCREEN operator).
enum class BlendMode : std::uint8_t { Normal, Screen };

}  // namespace zolkavra::platform
