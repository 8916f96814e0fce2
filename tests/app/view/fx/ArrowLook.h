#pragma once
// Which way a next button's arrow points, read from its drawn pixels: the arrow's head
// holds more of its dark ink than its shaft, so the side of the button with more ink is
// the way it points.
#include <cstdint>

#include "platform/core/Geometry.h"
#include "platform/display/DisplayObject.h"
#include "platform/render/BitmapData.h"

namespace zolkavra::test {

enum class Points { Left, Right, Unclear };

inline Points arrowPoints(const platform::DisplayObject& button) {
    constexpr int W = 160, H = 100;  // the button drawn about its centre, its origin
    platform::BitmapData bmp(W, H, true, 0x00000000);
    bmp.draw(button, platform::Matrix{1, 0, 0, 1, W / 2.0, H / 2.0});
    int left = 0, right = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t argb = bmp.getPixel32(x, y);
            const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            if ((argb >> 24) < 0x80 || r + g + b > 150) continue;  // only the arrow's dark ink
            (x < W / 2 ? left : right)++;
        }
    if (left + right < 50 || left == right) return Points::Unclear;
    return left > right ? Points::Left : Points::Right;
}

inline const char* name(Points p) { return p == Points::Left ? "left" : p == Points::Right ? "right" : "unclear"; }

}  // namespace zolkavra::test
