// The tutorial bubble: its frames and picture, which buttons show, its results, the
// backdrop of a modal bubble only, and its sides in Persian.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/view/fx/ArrowLook.h"
#include "app/view/popup/DialogFixture.h"
#include "foundation/utils/I18N.h"
#include "platform/display/MovieClip.h"
#include "platform/render/BitmapData.h"
#include "view/components/PopupTuto.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

struct Bubble : DialogApp {
    std::shared_ptr<PopupTuto> open(bool bNext, bool bClose, bool bModal = true,
                                    std::optional<std::string> image = std::nullopt) {
        auto bubble = DialogApp::open<PopupTuto>("tuto.bubble.avatar", nullptr, bNext, bClose, bModal, image);
        run(400);  // it slides in from the side, which takes longer than a drop
        return bubble;
    }
    bool shows(const char* name) const { return part(name) && part(name)->visible(); }
};

}  // namespace

TEST_F(Bubble, OnlyTheCloseButtonClosesWithFalseAndTheBackKeyWithNothing) {
    I18N::setUserLanguage("en");
    open(false, true);
    EXPECT_TRUE(shows("btnClose"));
    EXPECT_FALSE(shows("btnNext"));
    EXPECT_EQ(text("txtMessage"), I18N::translate("tuto.bubble.avatar"));
    EXPECT_EQ(dialog->clip()->currentLabel(), "TEXT");
    EXPECT_EQ(answerBy("btnClose"), std::vector<Value>{false});

    open(false, true);
    EXPECT_TRUE(answerBy("back").empty());

    open(true, false);
    EXPECT_FALSE(shows("btnClose"));
    EXPECT_EQ(answerBy("btnNext"), std::vector<Value>{true});
}

TEST_F(Bubble, APictureLabelPicksItsFrameAndAnUnknownOneFallsBackToFrame1) {
    struct Case {
        const char* label;
        int frame;
    };
    for (const Case& c : {Case{"MISSION", 2}, Case{"nope", 1}}) {
        SCOPED_TRACE(c.label);
        open(true, true, true, std::string(c.label));
        EXPECT_EQ(dialog->clip()->currentLabel(), "IMAGE");
        auto image = dialog->clip()->getChild<platform::MovieClip>("image");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->currentFrame(), c.frame);
        answerBy("back");
    }
}

TEST_F(Bubble, OnlyAModalBubbleDimsWhatLiesBelowAndItSlidesSideways) {
    for (bool modal : {true, false}) {
        SCOPED_TRACE(modal);
        auto bubble = open(true, true, modal);
        EXPECT_EQ(bubble->direction(), "horizontal");
        auto modalBg = bubble->parent()->getChildByName("modal");
        ASSERT_NE(modalBg, nullptr);
        EXPECT_EQ(modalBg->visible(), modal);
        answerBy("back");
    }
}

TEST_F(Bubble, InPersianTheButtonsChangeSidesAndTheNextArrowPointsLeft) {
    I18N::setUserLanguage("en");
    open(true, true);
    const double nextX = part("btnNext")->x(), closeX = part("btnClose")->x();
    EXPECT_STREQ(name(arrowPoints(*part("btnNext"))), "right");
    answerBy("back");
    I18N::setUserLanguage("fa");
    open(true, true);
    EXPECT_DOUBLE_EQ(part("btnNext")->x(), -nextX);
    EXPECT_DOUBLE_EQ(part("btnClose")->x(), -closeX);
    EXPECT_STREQ(name(arrowPoints(*part("btnNext"))), "left");
    answerBy("back");
}

// Where the tail meets the body, the bubble is all cream: no line of the body's outline, nor
// an edge of a patch laid over it, crosses the tail's root, on either side.
TEST_F(Bubble, TheTailJoinsTheBodyWithoutASeamOnEitherSide) {
    constexpr int W = 480, H = 480, CX = W / 2, CY = H / 2;  // the clip drawn about its origin
    for (const char* language : {"en", "fa"}) {
        SCOPED_TRACE(language);
        I18N::setUserLanguage(language);
        open(false, false);
        platform::BitmapData bmp(W, H, true, 0);
        bmp.draw(*dialog->clip(), platform::Matrix{1, 0, 0, 1, CX, CY});
        // The tail's root spans x -120 to -70 at the body's bottom (y 150), mirrored in Persian;
        // its sides' outlines stay clear of this box.
        const int side = std::string(language) == "fa" ? -1 : 1;
        int off = 0;
        for (int y = 138; y <= 155; ++y)
            for (int x = -112; x <= -92; ++x) {
                const std::uint32_t c = bmp.getPixel(CX + side * x, CY + y);
                const int dr = int((c >> 16) & 0xFF) - 0xff, dg = int((c >> 8) & 0xFF) - 0xf8, db = int(c & 0xFF) - 0xe6;
                if (dr * dr + dg * dg + db * db > 12 * 12) ++off;
            }
        EXPECT_EQ(off, 0) << "pixels off the cream at the tail's root";
        answerBy("back");
    }
}
