#pragma once
// Pixels of a bitmap: 32-bit ARGB with premultiplied alpha, rows packed (stride = width * 4),
// in the byte order of the machine's uint32, the layout the renderer draws straight from.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/ColorTransform.h"
#include "platform/core/Geometry.h"

namespace zolkavra::platform {

class DisplayObject;

class BitmapData {
public:
    // The largest bitmap the runtime makes: 8191 pixels a side, 16777215 pixels in all.
    static constexpr int MAX_SIDE = 8191;
    static constexpr long long MAX_PIXELS = 16777215;
    // Whether a bitmap of width by height fits those limits (sizes of 0 or less make an
    // empty bitmap and fit); false for a size that is not a number.
    static bool fits(double width, double height);

    // A bitmap of width by height pixels filled with `argb` (not premultiplied);
    // a transparent bitmap keeps alpha, an opaque one forces it to 0xFF. A size beyond
    // the limits is reported and gives an empty bitmap, before any pixel is allocated.
    BitmapData(int width, int height, bool transparent = true, std::uint32_t argb = 0x00000000);

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // The colour at a pixel, not premultiplied; 0 outside the bitmap.
    std::uint32_t getPixel32(int x, int y) const;
    // RGB only.
    std::uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int x, int y, std::uint32_t argb);
    void fillRect(int x, int y, int w, int h, std::uint32_t argb);

    // Draws a display object over these pixels: its content and shown children in its
    // own coordinates (its own placement, alpha, colour transform and blend mode left out;
    // its filters, and those of its children, drawn, blurred in this bitmap's pixels), through
    // `matrix`, with an optional colour transform, smoothing scaled bitmaps when asked,
    // clipped to clipRect when given.
    void draw(const DisplayObject& source, const Matrix& matrix = {}, const ColorTransform* colorTransform = nullptr,
              bool smoothing = false, const std::optional<Rect>& clipRect = std::nullopt);
    void draw(const BitmapData& source, const Matrix& matrix = {}, const ColorTransform* colorTransform = nullptr,
              bool smoothing = false, const std::optional<Rect>& clipRect = std::nullopt);

    // Raw premultiplied pixels, for decoders and the renderer; call touch() after writing.
    std::uint32_t* data() { return pixels_.data(); }
    const std::uint32_t* data() const { return pixels_.data(); }
    void touch() { ++version_; }
    std::uint64_t version() const { return version_; }

    // Frees the pixels; the bitmap is empty afterwards.
    void dispose();

    static std::uint32_t premultiply(std::uint32_t argb);
    static std::uint32_t unpremultiply(std::uint32_t argb);

private:
    int width_, height_;
    bool transparent_;
    std::vector<std::uint32_t> pixels_;
    std::uint64_t version_ = 0;
};

using BitmapDataPtr = std::shared_ptr<BitmapData>;

}  // namespace zolkavra::platform
