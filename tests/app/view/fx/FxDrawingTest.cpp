#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppFixture.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"
#include "view/fx/ErrorFX.h"
#include "view/fx/LoaderFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// The effects drawn over the app at 540 x 960 in English and in Persian. With
// ZOLKAVRA_SCREENS_DIR set, each picture is also written there as a PNG for a look.
class FxDrawing : public zolkavra::testing::AppFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        I18N::setUserLanguage(GetParam());
    }
    // A copy: the renderer draws every frame into the same image.
    BitmapData draw(const std::string& name) {
        renderer.render(*stage, true);
        auto image = renderer.image();
        if (const char* dir = std::getenv("ZOLKAVRA_SCREENS_DIR")) {
            std::filesystem::create_directories(dir);
            PngWriter::write(*image, std::string(dir) + "/" + name + "-" + GetParam() + ".png");
        }
        return *image;
    }
    // Pixels that differ between two pictures inside a stage rectangle.
    static long differing(const BitmapData& a, const BitmapData& b, int x0, int y0, int x1, int y1) {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += a.getPixel32(x, y) != b.getPixel32(x, y);
        return n;
    }

    Renderer renderer{540, 960};
};

}  // namespace

TEST_P(FxDrawing, TheToastStandsAtTheBottomInBothLooks) {
    const BitmapData empty = draw("app");
    ErrorFX::show("NO_NETWORK", 6000);
    stage->advance(600);
    const BitmapData error = draw("toast-error");
    const double zoom = Screen::zoom();
    const int bottom = static_cast<int>(960 - ErrorFX::BOTTOM_OFFSET * zoom);
    const int top = static_cast<int>(bottom - 92 * zoom);
    // The toast covers its band and nothing above it.
    EXPECT_GT(differing(empty, error, 40, top, 500, bottom), 0.8 * 460 * (bottom - top));
    EXPECT_EQ(differing(empty, error, 0, 0, 540, top - 10), 0);

    ErrorFX::show("trust_failed", 6000, ErrorFX::TYPE_INFO);
    stage->advance(600);
    const BitmapData info = draw("toast-info");
    EXPECT_GT(differing(error, info, 40, top, 120, bottom), 200);  // another icon and border
}

TEST_P(FxDrawing, TheBusyOverlayCoversTheScreenAndMoves) {
    const BitmapData empty = draw("app");
    LoaderFX::start("ui.connecting");
    stage->advance(33);
    const BitmapData first = draw("loader");
    for (int i = 0; i < 12; ++i) stage->advance(33);
    const BitmapData later = draw("loader-later");
    EXPECT_GT(differing(empty, first, 0, 0, 540, 960), 0.9 * 540 * 960);
    // Only the animation moved: around the middle, above the centre.
    const int cx = 270, cy = static_cast<int>(480 - 100 * Screen::zoom());
    EXPECT_GT(differing(first, later, cx - 80, cy - 150, cx + 80, cy + 60), 500);
    EXPECT_EQ(differing(first, later, 0, 0, 540, cy - 200), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, FxDrawing, ::testing::Values("en", "fa"));
