#pragma once
// Small PNG files made in the test itself: stored (uncompressed) deflate blocks, so no
// image library is needed to write them, and chunks can be bent to make damaged files.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zolkavra::test {

class PngWriter {
public:
    enum ColorType : std::uint8_t { GRAY = 0, RGB = 2, RGBA = 6 };

    // `pixels`: rows of width * channels bytes, top row first.
    static std::string encode(int width, int height, ColorType type, const std::vector<std::uint8_t>& pixels) {
        const int channels = type == GRAY ? 1 : type == RGB ? 3 : 4;
        std::string raw;
        for (int y = 0; y < height; ++y) {
            raw += '\0';  // filter: none
            raw.append(reinterpret_cast<const char*>(pixels.data()) + static_cast<std::size_t>(y) * width * channels,
                       static_cast<std::size_t>(width) * channels);
        }
        return signature() + ihdr(width, height, type) + chunk("IDAT", zlibStored(raw)) + chunk("IEND", "");
    }

    // A PNG of one colour, not premultiplied ARGB.
    static std::string solidRgba(int width, int height, std::uint32_t argb) {
        std::vector<std::uint8_t> px;
        for (int i = 0; i < width * height; ++i) {
            px.push_back((argb >> 16) & 0xFF);
            px.push_back((argb >> 8) & 0xFF);
            px.push_back(argb & 0xFF);
            px.push_back(argb >> 24);
        }
        return encode(width, height, RGBA, px);
    }

    // Only the header: a cut file.
    static std::string headerOnly(std::uint32_t width, std::uint32_t height) {
        return signature() + ihdr(width, height, RGBA);
    }
    // A whole file that claims a size and holds no pixels.
    static std::string claimingSize(std::uint32_t width, std::uint32_t height) {
        return signature() + ihdr(width, height, RGBA) + chunk("IDAT", zlibStored("")) + chunk("IEND", "");
    }

    static std::string signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

    static std::string chunk(const std::string& type, const std::string& data) {
        std::string body = type + data;
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc(body));
    }

private:
    static std::string ihdr(std::uint32_t w, std::uint32_t h, ColorType type) {
        std::string d = be32(w) + be32(h);
        d += static_cast<char>(8);  // bit depth
        d += static_cast<char>(type);
        d += std::string(3, '\0');  // compression, filter, interlace
        return chunk("IHDR", d);
    }

    static std::string be32(std::uint32_t v) {
        return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    }

    static std::uint32_t crc(const std::string& data) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : data) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    }

    static std::string zlibStored(const std::string& raw) {
        std::string out("\x78\x01", 2);
        std::size_t pos = 0;
        do {
            const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
            const bool last = pos + n == raw.size();
            out += static_cast<char>(last ? 1 : 0);
            out += static_cast<char>(n & 0xFF);
            out += static_cast<char>(n >> 8);
            out += static_cast<char>(~n & 0xFF);
            out += static_cast<char>((~n >> 8) & 0xFF);
            out.append(raw, pos, n);
            pos += n;
        } while (pos < raw.size());
        std::uint32_t a = 1, b = 0;
        for (unsigned char c : raw) {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        return out + be32((b << 16) | a);
    }
};

}  // namespace zolkavra::test
