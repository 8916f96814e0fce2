#pragma once
// Image comparison for the drawing tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/render/BitmapData.h"
#include "platform/render/PngWriter.h"

namespace zolkavra::test {

struct ImageDiff {
    int maxChannel = 0;  // largest difference of one channel (0..255)
    long pixelsOver = 0;  // pixels with a channel off by more than the tolerance
};

inline ImageDiff compareImages(const platform::BitmapData& a, const platform::BitmapData& b, int tolerance) {
    ImageDiff d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            std::uint32_t p = a.getPixel32(x, y), q = b.getPixel32(x, y);
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
            d.maxChannel = std::max(d.maxChannel, worst);
            if (worst > tolerance) ++d.pixelsOver;
        }
    return d;
}

// Compares with the reference PNG under tests/platform/render/ref. With
// ZOLKAVRA_UPDATE_REFS set, writes the reference instead. A mismatch leaves the image
// drawn next to the test binary for a look.
inline void expectMatchesReference(const platform::BitmapData& image, const std::string& name, int tolerance = 12,
                                   double allowedFraction = 0.002) {
    std::string ref = (std::filesystem::path(ZOLKAVRA_TEST_DIR) / "platform/render/ref" / (name + ".png")).string();
    if (std::getenv("ZOLKAVRA_UPDATE_REFS")) {
        std::filesystem::create_directories(std::filesystem::path(ref).parent_path());
        ASSERT_TRUE(platform::PngWriter::write(image, ref));
        return;
    }
    std::string error;
    auto expected = platform::PngWriter::read(ref, &error);
    ASSERT_TRUE(expected) << ref << ": " << error;
    ASSERT_EQ(expected->width(), image.width());
    ASSERT_EQ(expected->height(), image.height());
    ImageDiff d = compareImages(image, *expected, tolerance);
    long allowed = static_cast<long>(allowedFraction * image.width() * image.height());
    if (d.pixelsOver > allowed) {
        std::string out = std::filesystem::absolute(name + ".actual.png").string();
        platform::PngWriter::write(image, out);
        ADD_FAILURE() << name << ": " << d.pixelsOver << " pixels differ by more than " << tolerance
                      << " (largest " << d.maxChannel << "); drawn image at " << out;
    }
}

}  // namespace zolkavra::test
