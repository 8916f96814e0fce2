// The exit question drawn on a 540 by 960 phone, in English and in Persian. The images
// are left next to the test binary for a look (popup_yes_no_en.png, popup_yes_no_fa.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/classes/PopupFixture.h"
#include "foundation/utils/I18N.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"
#include "view/popup/PopupYesNo.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

int channelDiff(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

int brightness(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); }

struct Look : PopupApp {
    Renderer renderer{540, 960};

    std::uint32_t behind = 0;  // a point of the page, before the question

    std::shared_ptr<PopupYesNo> drawExitQuestion(const std::string& language) {
        I18N::setUserLanguage(language);
        renderer.render(*stage, true);
        behind = pixelAt(main, 240, 60);
        main->exit();
        run(400);
        auto dialog = std::dynamic_pointer_cast<PopupYesNo>(Popup::getPopup("popup_exit_app"));
        renderer.render(*stage, true);
        std::string path = std::filesystem::absolute("popup_yes_no_" + language + ".png").string();
        EXPECT_TRUE(PngWriter::write(*renderer.image(), path));
        return dialog;
    }
    std::uint32_t pixelAt(const DisplayObjectPtr& obj, double x, double y) const {
        Point p = obj->localToGlobal({x, y});
        return renderer.image()->getPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Light pixels (text) in a rectangle of the object, in its own units.
    int lightPixels(const DisplayObjectPtr& obj, double w, double h) const {
        int n = 0;
        for (double y = 0; y < h; y += 1)
            for (double x = 0; x < w; x += 1) {
                std::uint32_t c = pixelAt(obj, x, y);
                n += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
            }
        return n;
    }
};

}  // namespace

TEST_F(Look, TheExitQuestionIsDrawnAsAGameDialogInEnglishAndPersian) {
    for (const char* language : {"en", "fa"}) {
        SCOPED_TRACE(language);
        auto dialog = drawExitQuestion(language);
        ASSERT_TRUE(dialog);
        auto clip = dialog->clip();
        // The panel, and the two buttons in their colours (left of their labels).
        EXPECT_LE(channelDiff(pixelAt(clip, -204, 40), 0x2a1f66), 2);
        EXPECT_LE(channelDiff(pixelAt(clip->getChildByName("btnOk"), 22, 34), 0xffc83d), 2);
        EXPECT_LE(channelDiff(pixelAt(clip->getChildByName("btnCancel"), 22, 34), 0xff6b8b), 2);
        // The title, the message and the labels are drawn.
        EXPECT_GT(lightPixels(clip->getChildByName("txtTitle"), 240, 42), 100);
        EXPECT_GT(lightPixels(clip->getChildByName("txtMessage"), 370, 174), 400);
        EXPECT_GT(lightPixels(clip->getChildByName("btnCancel"), 180, 68), 60);
        // The page behind is dimmed.
        EXPECT_LT(brightness(pixelAt(main, 240, 60)), brightness(behind) * 3 / 4);
        Popup::closeAll();
        run(300);
    }
}
