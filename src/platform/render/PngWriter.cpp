/*
 * Carries bitmaps to PNG files and back through libpng's simplified interface. The bitmap holds
 * premultiplied ARGB words and the file straight RGBA bytes, so write undoes the premultiplication
 * and read applies it again. Each direction goes through a full RGBA copy of the picture.
 */
#include "platform/render/PngWriter.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace zolkavra::platform {

bool PngWriter::write(const BitmapData& bitmap, const std::string& path, std::string* error) {
    if (bitmap.empty()) {
        if (error) *error = "empty bitmap";
        return false;
    }
    const int w = bitmap.width(), h = bitmap.height();
    // The width is widened before the multiplication, so the byte count is not worked out in int.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
    const std::uint32_t* px = bitmap.data();
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
        // A stored 0x80800000 becomes 0x80FF0000, written as the bytes FF 00 00 80. Shifting the
        // word keeps this order whatever the machine's byte order.
        std::uint32_t c = BitmapData::unpremultiply(px[i]);
        rgba[i * 4 + 0] = static_cast<unsigned char>(c >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(c >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(c);
        rgba[i * 4 + 3] = static_cast<unsigned char>(c >> 24);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    // The 0 keeps the samples as the 8-bit values they are; w * 4 is the length of a row.
    int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), w * 4, nullptr);
    if (!ok && error) *error = image.message;
    png_image_free(&image);
    return ok != 0;
}

BitmapDataPtr PngWriter::read(const std::string& path, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = image.message;
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_RGBA;
    // The size comes from the file's header and is checked before the buffer and the bitmap are
    // allocated from it.
    if (image.width == 0 || image.height == 0 || !BitmapData::fits(image.width, image.height)) {
        if (error) *error = "unsupported size";
        png_image_free(&image);
        return nullptr;
    }
    // Sized from the RGBA format set above, so a file without alpha also yields four bytes a
    // pixel, with alpha 255.
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        if (error) *error = image.message;
        png_image_free(&image);
        return nullptr;
    }
    auto bmp = std::make_shared<BitmapData>(static_cast<int>(image.width), static_cast<int>(image.height), true);
    std::uint32_t* px = bmp->data();
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
        const unsigned char* p = &rgba[i * 4];
        px[i] = BitmapData::premultiply((std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
    }
    bmp->touch();
    png_image_free(&image);
    return bmp;
}

}  // namespace zolkavra::platform
