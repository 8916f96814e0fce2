/*
 * Recognises an image by its first bytes and unpacks PNG through libpng's simplified interface and
 * JPEG through libjpeg. Both ways read the header, check the size against the limits, and only
 * then take memory for pixels. PNG pixels are premultiplied on the way into the bitmap, while JPEG
 * pixels are opaque and go in as they are. Failures come back as null, with a text for callers
 * that passed a place for it.
 */
#include "platform/render/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace zolkavra::platform {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

bool withinLimits(std::size_t w, std::size_t h, std::string* error) {
    if (w == 0 || h == 0) {
        setError(error, "image has no pixels");
        return false;
    }
    // The sides are tested before the product, so the multiplication is done only on values
    // already bounded by MAX_SIDE.
    if (w > static_cast<std::size_t>(ImageDecoder::MAX_SIDE) || h > static_cast<std::size_t>(ImageDecoder::MAX_SIDE) ||
        w * h > ImageDecoder::MAX_PIXELS) {
        setError(error, "image too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
        return false;
    }
    return true;
}

std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps
// back to decodeJpeg. Nothing between the setjmp and the jump owns memory on the stack.
struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and the handlers
    // cast it to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool cut;  // the stream ended before the last row
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are not printed on the console. libjpeg fills the rows of a cut stream with
// grey and calls that a warning; for a download it means the image did not arrive whole.
void jpegMessage(j_common_ptr cinfo, int level) {
    // Negative levels are libjpeg's warnings, the others trace messages. Only the early end of
    // data is remembered; other warnings let the decoding go on.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(cinfo->err)->cut = true;
}

// Holds what runJpeg allocates, so that the row buffer and the bitmap are released with the job
// whether decoding ends normally or by a jump.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    BitmapDataPtr bitmap;
    std::vector<JSAMPLE> row;
    std::string problem;
};

bool runJpeg(JpegJob& job, const unsigned char* data, std::size_t size) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    // The error manager is in place before the decompressor is created, since creating it can
    // already report an error.
    cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = jpegErrorExit;
    job.err.mgr.emit_message = jpegMessage;
    job.err.message[0] = 0;
    job.err.cut = false;
    // setjmp gives 0 on the first pass. A fatal error in any libjpeg call below comes back here
    // with 1, and the decompressor is destroyed on this path too.
    if (setjmp(job.err.jump)) {
        job.problem = std::string("damaged JPEG: ") + job.err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // The header is known but decompression has not begun, so an oversized picture costs no pixel
    // memory.
    if (!withinLimits(cinfo.image_width, cinfo.image_height, &job.problem)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so those files are read
    // with four channels and converted in the loop below. The others come out as three channels.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    const int channels = cinfo.output_components;
    job.bitmap = std::make_shared<BitmapData>(w, h, false, 0xFF000000u);
    job.row.resize(static_cast<std::size_t>(w) * channels);
    std::uint32_t* px = job.bitmap->data();
    // Adobe's CMYK JPEGs store the inks inverted.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {job.row.data()};
        // The row number is taken before the read, because jpeg_read_scanlines moves
        // output_scanline on.
        const int y = static_cast<int>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, rows, 1);
        std::uint32_t* line = px + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const JSAMPLE* s = job.row.data() + static_cast<std::size_t>(x) * channels;
            if (cmyk) {
                std::uint32_t c = s[0], m = s[1], yl = s[2], k = s[3];
                if (!inverted) c = 255 - c, m = 255 - m, yl = 255 - yl, k = 255 - k;
                line[x] = argb(255, c * k / 255, m * k / 255, yl * k / 255);
            } else {
                line[x] = argb(255, s[0], s[1], s[2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // The loop has run to the last row even for a cut stream, so only this mark tells the grey
    // filling from real picture rows. It lives in the job and outlasts the decompressor.
    if (job.err.cut) {
        job.problem = "damaged JPEG: the data ends early";
        return false;
    }
    return true;
}

}  // namespace

// Each test checks the length before it looks at the bytes, so short or empty input ends as
// Unknown.
ImageDecoder::Format ImageDecoder::sniff(std::string_view b) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (b.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return Format::Jpeg;
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return Format::Gif;
    return Format::Unknown;
}

BitmapDataPtr ImageDecoder::decode(std::string_view bytes, std::string* error) {
    switch (sniff(bytes)) {
        case Format::Png: return decodePng(bytes, error);
        case Format::Jpeg: return decodeJpeg(bytes, error);
        case Format::Gif: setError(error, "GIF images are not supported"); return nullptr;
        case Format::Unknown: break;
    }
    setError(error, "not a PNG or JPEG image");
    return nullptr;
}

BitmapDataPtr ImageDecoder::decodePng(std::string_view bytes, std::string* error) {
    png_image image;
    // libpng expects a zeroed structure with the version filled in before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        setError(error, std::string("damaged PNG: ") + image.message);
        return nullptr;
    }
    if (!withinLimits(image.width, image.height, error)) {
        png_image_free(&image);
        return nullptr;
    }
    // Read before the next line overwrites the format, which until then describes the file itself.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // The format is set before PNG_IMAGE_SIZE, which works out the buffer from it: four bytes for
    // each pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        setError(error, std::string("damaged PNG: ") + image.message);
        png_image_free(&image);
        return nullptr;
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    auto bitmap = std::make_shared<BitmapData>(w, h, alpha, 0);
    std::uint32_t* px = bitmap->data();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        const png_byte* s = rgba.data() + i * 4;
        // Half-transparent pure red, read as alpha 128 and red 255, is stored as 0x80800000.
        // Without an alpha channel the alpha is fixed at 255.
        px[i] = BitmapData::premultiply(argb(alpha ? s[3] : 255, s[0], s[1], s[2]));
    }
    bitmap->touch();
    return bitmap;
}

BitmapDataPtr ImageDecoder::decodeJpeg(std::string_view bytes, std::string* error) {
    // sniff never sends empty data here, but this method can also be called directly.
    if (bytes.empty()) {
        setError(error, "damaged JPEG: no data");
        return nullptr;
    }
    // On the heap: the jump back from libjpeg must find it as it was left.
    auto job = std::make_unique<JpegJob>();
    if (!runJpeg(*job, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        setError(error, job->problem);
        return nullptr;
    }
    job->bitmap->touch();
    return job->bitmap;
}

}  // namespace zolkavra::platform
