// The tutorial bubble: its frames and picture, which buttons show, its results, the
// backdrop of a modal bubble only, and its sides in Persian.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/view/popup/DialogFixture.h"
#include "foundation/utils/I18N.h"
#include "platform/display/MovieClip.h"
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

TEST_F(Bubble, InPersianTheButtonsChangeSides) {
    I18N::setUserLanguage("en");
    open(true, true);
    const double nextX = part("btnNext")->x(), closeX = part("btnClose")->x();
    answerBy("back");
    I18N::setUserLanguage("fa");
    open(true, true);
    EXPECT_DOUBLE_EQ(part("btnNext")->x(), -nextX);
    EXPECT_DOUBLE_EQ(part("btnClose")->x(), -closeX);
    answerBy("back");
}
