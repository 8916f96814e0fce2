/*
 * Checks how encoded image bytes are recognised by sniff and turned into bitmaps by decode. PNG
 * input is made in memory by PngWriter, so its pixels are known and compared exactly, while JPEG
 * input comes from fixture files and is compared within a tolerance. On failure decode returns
 * null and fills the error string, and the last test goes through the kinds of input that must end
 * that way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/render/image/PngWriter.h"
#include "platform/render/ImageDecoder.h"

namespace zolkavra::platform {
namespace {

using test::PngWriter;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string and no
// error here, so a missing fixture shows up only as a failed check in the test that uses it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(ZOLKAVRA_TEST_DIR) / "platform/render/image/fixtures" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Within a few steps of each channel: JPEG is lossy.
void expectNear(std::uint32_t actual, std::uint32_t expected, int tolerance, const std::string& where) {
    // The channels are compared one by one because a single step of red changes the whole pixel
    // value by 65536, which would make one tolerance for the full number useless.
    for (int shift : {24, 16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_NEAR(a, e, tolerance) << where << " channel at bit " << shift << std::hex << " got 0x" << actual;
    }
}

TEST(ImageDecoder, SniffsByTheSignature) {
    EXPECT_EQ(ImageDecoder::sniff(PngWriter::solidRgba(1, 1, 0xFF000000)), ImageDecoder::Format::Png);
    EXPECT_EQ(ImageDecoder::sniff(fixture("gray.jpg")), ImageDecoder::Format::Jpeg);
    // Only the opening bytes are real here, so the format must be told from the signature without
    // reading a whole image.
    EXPECT_EQ(ImageDecoder::sniff("GIF89a..."), ImageDecoder::Format::Gif);
    EXPECT_EQ(ImageDecoder::sniff("{\"mcNews\": {}}"), ImageDecoder::Format::Unknown);
    EXPECT_EQ(ImageDecoder::sniff(""), ImageDecoder::Format::Unknown);
}

TEST(ImageDecoder, PngWithAlphaIsPremultipliedAndTransparent) {
    // Two pixels: half-transparent red, and fully transparent green.
    const std::string png = PngWriter::encode(2, 1, PngWriter::RGBA, {255, 0, 0, 128, 0, 255, 0, 0});
    std::string error;
    auto bmp = ImageDecoder::decode(png, &error);
    ASSERT_TRUE(bmp) << error;
    EXPECT_EQ(bmp->width(), 2);
    EXPECT_EQ(bmp->height(), 1);
    EXPECT_TRUE(bmp->transparent());
    // Red is stored as 255 * 128 / 255 = 128, which is 0x80.
    EXPECT_EQ(bmp->data()[0], 0x80800000u);  // premultiplied: red scaled by alpha
    // With alpha 0 every channel is scaled to 0, so the green of this pixel is gone for good.
    EXPECT_EQ(bmp->data()[1], 0x00000000u);
    // getPixel32 undoes the scaling: 128 * 255 / 128 gives the full red again.
    EXPECT_EQ(bmp->getPixel32(0, 0), 0x80FF0000u);
}

TEST(ImageDecoder, PngWithoutAlphaIsOpaque) {
    struct Case {
        PngWriter::ColorType type;
        std::vector<std::uint8_t> pixels;
        std::uint32_t first, last;
    };
    // The expected values are the input bytes in hex with full alpha in front: 10, 20, 30 become
    // 0A, 14, 1E. A gray byte is repeated in all three channels, so 77 becomes 4D4D4D.
    const std::vector<Case> cases = {
        {PngWriter::RGB, {10, 20, 30, 200, 100, 50}, 0xFF0A141Eu, 0xFFC86432u},
        {PngWriter::GRAY, {0, 77}, 0xFF000000u, 0xFF4D4D4Du},
    };
    for (const Case& c : cases) {
        std::string error;
        auto bmp = ImageDecoder::decode(PngWriter::encode(2, 1, c.type, c.pixels), &error);
        ASSERT_TRUE(bmp) << error;
        EXPECT_FALSE(bmp->transparent());
        EXPECT_EQ(bmp->getPixel32(0, 0), c.first);
        EXPECT_EQ(bmp->getPixel32(1, 0), c.last);
    }
}

TEST(ImageDecoder, JpegQuadrantsKeepTheirColours) {
    std::string error;
    auto bmp = ImageDecoder::decode(fixture("quadrants.jpg"), &error);
    ASSERT_TRUE(bmp) << error;
    EXPECT_EQ(bmp->width(), 16);
    EXPECT_EQ(bmp->height(), 16);
    EXPECT_FALSE(bmp->transparent());
    // The samples lie near the middle of each 8 by 8 quadrant, away from the borders where lossy
    // coding could mix the colours.
    expectNear(bmp->getPixel32(3, 3), 0xFFFF0000u, 8, "top left");
    expectNear(bmp->getPixel32(12, 3), 0xFF00FF00u, 8, "top right");
    expectNear(bmp->getPixel32(3, 12), 0xFF0000FFu, 8, "bottom left");
    expectNear(bmp->getPixel32(12, 12), 0xFFFFFFFFu, 8, "bottom right");
}

TEST(ImageDecoder, GrayJpegBecomesGrayPixels) {
    auto bmp = ImageDecoder::decode(fixture("gray.jpg"));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), 8);
    expectNear(bmp->getPixel32(4, 4), 0xFF808080u, 2, "centre");
}

TEST(ImageDecoder, RefusesWhatItCannotShow) {
    // Both sources are whole images, so the cut cases below fail because of the cut alone.
    const std::string png = PngWriter::solidRgba(8, 8, 0xFF123456);
    const std::string jpeg = fixture("quadrants.jpg");
    struct Case {
        std::string name, bytes, error;
    };
    // The claimed sizes have no pixels behind them, so "too large" instead of "damaged PNG" shows
    // that the size is judged before the pixel data. The side is tested one past MAX_SIDE, and
    // 4097 by 4096 makes 16,781,312 pixels, one column more than a square of 4096.
    const std::vector<Case> cases = {
        {"cut PNG", png.substr(0, png.size() / 2), "damaged PNG"},
        {"PNG header only", PngWriter::headerOnly(4, 4), "damaged PNG"},
        {"cut JPEG", jpeg.substr(0, jpeg.size() / 2), "damaged JPEG"},
        {"JPEG signature only", jpeg.substr(0, 3), "damaged JPEG"},
        {"huge PNG", PngWriter::claimingSize(100000, 100000), "too large"},
        {"wide PNG", PngWriter::claimingSize(ImageDecoder::MAX_SIDE + 1, 1), "too large"},
        {"PNG of too many pixels", PngWriter::claimingSize(4097, 4096), "too large"},
        {"GIF", "GIF89a\x01\x00\x01\x00", "GIF images are not supported"},
        {"text", "hello", "not a PNG or JPEG"},
        {"nothing", "", "not a PNG or JPEG"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ImageDecoder::decode(c.bytes, &error), nullptr) << c.name;
        // Only a part of the message has to match, so its wording may carry more detail.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace zolkavra::platform
