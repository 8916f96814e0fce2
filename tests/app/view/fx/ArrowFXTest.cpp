// The tutorial pointer: one arrow at a time, on the layer "fx" at the stage point in
// design units, taking no taps.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "foundation/ui/Screen.h"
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
