/*
 * Holds a bitmap's pixels as premultiplied values and converts at the border: colours given by
 * callers are premultiplied on the way in and divided back out on the way in the other direction,
 * by getPixel32. The draw overloads pass the work to BitmapDraw, which writes through data(). A
 * change to the pixels after construction ends in touch(), so version() tells a reader that its
 * copy is stale.
 */
#include "platform/render/BitmapData.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/PlatformLog.h"
#include "platform/render/BitmapDraw.h"

namespace zolkavra::platform {

bool BitmapData::fits(double width, double height) {
    // std::max(0.0, NaN) gives 0, so without this test a NaN size would pass as an empty bitmap.
    if (std::isnan(width) || std::isnan(height)) return false;
    width = std::max(0.0, width);
    height = std::max(0.0, height);
    // Both limits matter: 8191 x 2048 is 16775168 pixels and fits, 8191 x 2049 is 16783359 and
    // does not.
    return width <= MAX_SIDE && height <= MAX_SIDE && width * height <= static_cast<double>(MAX_PIXELS);
}

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t argb)
    : width_(std::max(0, width)), height_(std::max(0, height)), transparent_(transparent) {
    if (!fits(width_, height_)) {
        platformError("[BitmapData] " + std::to_string(width_) + " x " + std::to_string(height_) +
                      " pixels is beyond the limit of " + std::to_string(MAX_SIDE) + " a side and " +
                      std::to_string(MAX_PIXELS) + " in all: the bitmap is empty");
        width_ = height_ = 0;
    }
    // Must come before premultiply, which would turn 0x00FF0000 into 0 and lose the red.
    if (!transparent_) argb |= 0xFF000000u;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, premultiply(argb));
}

std::uint32_t BitmapData::premultiply(std::uint32_t argb) {
    std::uint32_t a = argb >> 24;
    if (a == 0xFF) return argb;
    if (a == 0) return 0;
    // Adding 127 rounds to nearest: 0x80FF0000 becomes 0x80800000.
    auto ch = [&](int shift) { return ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift; };
    return (a << 24) | ch(16) | ch(8) | ch(0);
}

std::uint32_t BitmapData::unpremultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 0xFF) return p;
    if (a == 0) return 0;
    // The cap keeps a channel larger than its alpha, possible through data(), from spilling into
    // its neighbour. Low alpha loses precision: 0x01C80000 is stored as 0x01010000 and reads back
    // as 0x01FF0000.
    auto ch = [&](int shift) { return std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift; };
    return (a << 24) | ch(16) | ch(8) | ch(0);
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return unpremultiply(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (!transparent_) argb |= 0xFF000000u;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = premultiply(argb);
    touch();
}

void BitmapData::fillRect(int x, int y, int w, int h, std::uint32_t argb) {
    if (!transparent_) argb |= 0xFF000000u;
    std::uint32_t p = premultiply(argb);
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    for (int yy = y0; yy < y1; ++yy)
        std::fill(pixels_.begin() + static_cast<std::size_t>(yy) * width_ + x0,
                  pixels_.begin() + static_cast<std::size_t>(yy) * width_ + x1, p);
    touch();
}

void BitmapData::draw(const DisplayObject& source, const Matrix& matrix, const ColorTransform* colorTransform,
                      bool smoothing, const std::optional<Rect>& clipRect) {
    BitmapDraw::draw(*this, source, matrix, colorTransform, smoothing, clipRect);
}

void BitmapData::draw(const BitmapData& source, const Matrix& matrix, const ColorTransform* colorTransform,
                      bool smoothing, const std::optional<Rect>& clipRect) {
    BitmapDraw::draw(*this, source, matrix, colorTransform, smoothing, clipRect);
}

void BitmapData::dispose() {
    pixels_.clear();
    pixels_.shrink_to_fit();
    // With zero sizes the bounds checks in getPixel32 and setPixel32 turn every coordinate away
    // from the freed pixels.
    width_ = height_ = 0;
    touch();
}

}  // namespace zolkavra::platform
