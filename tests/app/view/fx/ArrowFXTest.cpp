// The tutorial pointer: one arrow at a time, on the layer "fx" at the stage point in
// design units, taking no taps; and the next buttons' arrows, which point the way the
// user's language reads.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/view/fx/ArrowLook.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/assets/Assets.h"
#include "view/fx/ArrowFX.h"

using namespace zolkavra;

namespace {

class Arrow : public zolkavra::testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
    }
};

}  // namespace

TEST_F(Arrow, ASecondShowRemovesTheFirstAndHideRemovesItToo) {
    ArrowFX::show(100, 200, 135);
    auto first = ArrowFX::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), layer("fx"));
    EXPECT_DOUBLE_EQ(first->x(), 100 / Screen::zoom());
    EXPECT_DOUBLE_EQ(first->y(), 200 / Screen::zoom());
    EXPECT_DOUBLE_EQ(first->rotation(), 135);
    EXPECT_FALSE(first->mouseEnabled());

    ArrowFX::show(10, 20);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_NE(ArrowFX::instance(), first);
    EXPECT_EQ(layer("fx")->numChildren(), 1);

    ArrowFX::hide();
    EXPECT_EQ(ArrowFX::instance(), nullptr);
    EXPECT_EQ(layer("fx")->numChildren(), 0);
    ArrowFX::hide();  // none shown: nothing
}

// Each next button drawn as its view turns it, in a language and then in the other and
// back (a language change turns an arrow that was turned before).
TEST_F(Arrow, ANextArrowPointsTheWayTheLanguageReads) {
    using test::Points;
    for (const char* asset : {"btnTutoNext", "btnPopupTutoNext"}) {
        auto button = platform::Assets::create(asset);
        ASSERT_NE(button, nullptr) << asset;
        for (auto [language, way] : {std::pair{"en", Points::Right}, std::pair{"fa", Points::Left},
                                     std::pair{"en", Points::Right}}) {
            SCOPED_TRACE(std::string(asset) + " in " + language);
            I18N::setUserLanguage(language);
            ArrowFX::pointReadingWay(button);
            EXPECT_STREQ(test::name(test::arrowPoints(*button)), test::name(way));
        }
    }
    ArrowFX::pointReadingWay(nullptr);  // no button, or none with an icon: nothing
    ArrowFX::pointReadingWay(platform::Assets::create("btnTutoPlay"));
}
