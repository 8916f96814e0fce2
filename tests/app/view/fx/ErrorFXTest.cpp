/*
 * Shows the error toast in a started app and moves time by hand with stage->advance, so each check
 * falls on a known millisecond after ErrorFX::show. Steps add up, so changing one shifts the
 * checks after it.
 */
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/ErrorFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class Toast : public zolkavra::testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check startApp would run on a fixture that failed to set up.
        if (HasFatalFailure()) return;
        startApp();
    }
};

}  // namespace

TEST_F(Toast, RisesIntoItsDockFadesOutAfterItsTimeAndGoes) {
    auto fx = ErrorFX::show("NO_NETWORK", 4000);
    ASSERT_EQ(fx->parent(), layer("fx"));
    const double x = Screen::screenWidth() / 2, y = Screen::screenHeight() - ErrorFX::BOTTOM_OFFSET;
    EXPECT_DOUBLE_EQ(fx->x(), x);
    EXPECT_DOUBLE_EQ(fx->y(), y + ErrorFX::RISE);
    EXPECT_DOUBLE_EQ(fx->alpha(), 0);
    EXPECT_EQ(fx->clip()->currentLabel(), ErrorFX::TYPE_ERROR);
    stage->advance(250);
    EXPECT_GT(fx->alpha(), 0);
    EXPECT_LT(fx->y(), y + ErrorFX::RISE);
    stage->advance(250);
    EXPECT_DOUBLE_EQ(fx->y(), y);
    EXPECT_DOUBLE_EQ(fx->alpha(), 1);

    stage->advance(3499);  // 3999 ms in
    EXPECT_DOUBLE_EQ(fx->alpha(), 1);
    // Landing exactly on 4000 ms starts the fade, so the next 500 ms end halfway through it and
    // another 500 finish it at 5000.
    stage->advance(1);
    stage->advance(500);
    EXPECT_GT(fx->alpha(), 0);
    EXPECT_LT(fx->alpha(), 1);
    EXPECT_EQ(ErrorFX::current(), fx);
    stage->advance(500);
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(ErrorFX::current(), nullptr);
    EXPECT_FALSE(Tween::isTweening(fx));
}

TEST_F(Toast, HideWaitsThreeSecondsAndDisposeLeavesNothingScheduled) {
    auto fx = ErrorFX::show("MAINTENANCE", 6000, ErrorFX::TYPE_INFO);
    EXPECT_EQ(fx->clip()->currentLabel(), ErrorFX::TYPE_INFO);
    stage->advance(2999);
    // One millisecond short of three seconds, hide leaves the toast up; the same call at 3000
    // removes it at once.
    ErrorFX::hide();
    EXPECT_EQ(ErrorFX::current(), fx);
    stage->advance(1);
    EXPECT_TRUE(fx->canHide());
    ErrorFX::hide();
    EXPECT_EQ(ErrorFX::current(), nullptr);
    EXPECT_EQ(fx->parent(), nullptr);
    // This reaches 6500 ms, the middle of the fade that a 6000 ms toast would have had.
    stage->advance(3500);  // where its fade-out would run
    EXPECT_FALSE(Tween::isTweening(fx));
    EXPECT_EQ(layer("fx")->numChildren(), 0);
    ErrorFX::hide();  // none shown: nothing
}

TEST_F(Toast, ShowsTheTranslationOfItsKey) {
    I18N::setUserLanguage("en");
    auto fx = ErrorFX::show("trust_failed", 3000);
    // The caller passes the bare key, and the toast puts "errors." before it.
    EXPECT_EQ(fx->textId(), "errors.trust_failed");
    EXPECT_EQ(fx->clip()->getChild<TextField>("tf")->text(), I18N::translate("errors.trust_failed"));
}
