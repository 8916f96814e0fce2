/*
 * Opens the incentive popup with different icons and amounts, and checks its frame, scale and
 * texts, then the answer each way of closing gives. OK answers true, close answers false, and the
 * back key answers with no value at all.
 */
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "platform/display/MovieClip.h"
#include "view/popup/PopupIncent.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct Incent : DialogApp {
    MovieClipPtr icon() const { return dialog->clip()->getChild<MovieClip>("icon"); }
};

}  // namespace

TEST_F(Incent, TheIconShowsItsLabelledFrameOrItsFirstAtOneAndAHalf) {
    struct Case {
        const char* iconLabel;
        int frame;
    };
    // Frames count from 1. An empty label and one the clip does not have both stay on frame 1,
    // while TOKEN moves to frame 2.
    for (const Case& c : {Case{"", 1}, Case{"TOKEN", 2}, Case{"NO_SUCH_FRAME", 1}}) {
        SCOPED_TRACE(c.iconLabel);
        open<PopupIncent>("popup.incent.sponsoring", Value::array({100}), 100, c.iconLabel);
        ASSERT_TRUE(icon());
        EXPECT_EQ(icon()->currentFrame(), c.frame);
        EXPECT_DOUBLE_EQ(icon()->scaleX(), PopupIncent::ICON_SCALE);
        EXPECT_DOUBLE_EQ(icon()->scaleY(), PopupIncent::ICON_SCALE);
        answerBy("back");
    }
}

TEST_F(Incent, AmountMessageAndAnswers) {
    I18N::setUserLanguage("en");
    struct Case {
        const char* how;
        std::vector<Value> result;
    };
    for (const Case& c : {Case{"btnOk", {true}}, Case{"btnClose", {false}}, Case{"back", {}}}) {
        SCOPED_TRACE(c.how);
        open<PopupIncent>("popup.incent.sponsoring", Value::array({250}), 250);
        EXPECT_EQ(text("txtAmount"), "+250");
        EXPECT_EQ(text("txtMessage"), "Invite a friend to the game and earn 250 coins when they join!");
        EXPECT_EQ(answerBy(c.how), c.result);
        // The closed popup is still held by the fixture, so its parts can be looked up to see that
        // their Buttons are gone.
        EXPECT_EQ(Button::getButton(part("btnOk")), nullptr);
        EXPECT_EQ(Button::getButton(part("btnClose")), nullptr);
    }
    // With everything but the message key left out, the amount field still shows a zero.
    open<PopupIncent>("popup.incent.sponsoring");
    EXPECT_EQ(text("txtAmount"), "+0") << "no coins given";
}
