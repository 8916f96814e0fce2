#pragma once
// The pixel work of the filters (inside the platform only): colour matrices and glows
// applied in place to premultiplied ARGB32 pixels, the layout of cairo's image surfaces
// and of BitmapData. Blurs are in pixels of the image they run on.
#include <cstdint>
#include <vector>

#include "platform/display/Filters.h"

namespace zolkavra::platform {

class FilterPixels {
public:
    // A glow with every value in its working range: blur 0 to MAX_BLUR, strength 0 to
    // MAX_STRENGTH, alpha 0 to 1; a value that is not a number counts as 0.
    static constexpr double MAX_BLUR = 255;
    static constexpr double MAX_STRENGTH = 255;
    static GlowFilter sanitized(const GlowFilter& g);
    // Brightness 0 to 2 and saturation 0 to MAX_SATURATION; a value that is not a number
    // counts as 1 (no change).
    static constexpr double MAX_SATURATION = 10;
    static ColorMatrixFilter sanitized(const ColorMatrixFilter& m);

    // Whether the glow can show at all (some alpha and strength).
    static bool visible(const GlowFilter& g);
    // How far a glow's halo reaches beyond the drawn shape, in pixels on each axis.
    static int reachX(const GlowFilter& g);
    static int reachY(const GlowFilter& g);

    // Buffers kept between calls, so a frame of glows does not allocate for each one.
    struct Scratch {
        std::vector<float> a, b, line, lineOut;
    };

    static void colorMatrix(std::uint32_t* px, int width, int height, int stride, const ColorMatrixFilter& m);
    static void glow(std::uint32_t* px, int width, int height, int stride, const GlowFilter& g, Scratch& scratch);
};

}  // namespace zolkavra::platform
