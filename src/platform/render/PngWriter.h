#pragma once
// PNG files of bitmaps: the screenshot, and reading one back for comparing images.
#include <string>

#include "platform/render/BitmapData.h"

namespace zolkavra::platform {

class PngWriter {
public:
    // Writes the bitmap as 8-bit RGBA (straight alpha). False, with the reason in
    // `error` when given, when the file cannot be written or the bitmap is empty.
    static bool write(const BitmapData& bitmap, const std::string& path, std::string* error = nullptr);
    // Reads a PNG file into a transparent bitmap; null, with the reason, when it cannot.
    static BitmapDataPtr read(const std::string& path, std::string* error = nullptr);
};

}  // namespace zolkavra::platform
