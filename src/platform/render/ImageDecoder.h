#pragma once
// PNG and JPEG bytes into bitmap pixels (premultiplied ARGB, see BitmapData.h).
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/render/BitmapData.h"

namespace zolkavra::platform {

class ImageDecoder {
public:
    enum class Format { Unknown, Png, Jpeg, Gif };

    // Larger images are refused before any pixel memory is taken: a header can claim
    // any size, and a bitmap that big is never meant for a phone screen.
    static constexpr int MAX_SIDE = BitmapData::MAX_SIDE;
    static constexpr std::size_t MAX_PIXELS = BitmapData::MAX_PIXELS;

    // The format the bytes announce by their signature.
    static Format sniff(std::string_view bytes);

    // A transparent bitmap for a PNG with alpha (or a transparent colour), an opaque one
    // for other PNGs and every JPEG. Null, with `error` set, for bytes that are no PNG or
    // JPEG, a damaged or cut image, or one above the limits. GIF is not decoded.
    static BitmapDataPtr decode(std::string_view bytes, std::string* error = nullptr);
    static BitmapDataPtr decodePng(std::string_view bytes, std::string* error = nullptr);
    static BitmapDataPtr decodeJpeg(std::string_view bytes, std::string* error = nullptr);
};

}  // namespace zolkavra::platform
