/*
 * Opens the dialog with a message and a reward, reads the frame and texts it shows, then closes it
 * by button or back key. The reward record is optional and may be malformed; the dialog must still
 * show its message and close. Either way of closing runs the callback once, with no values.
 */
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "view/popup/PopupDialog.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {
using Dialog = DialogApp;
}

TEST_F(Dialog, ARewardShowsItsCurrencysFrameAndAmount) {
    struct Case {
        const char* name;
        Value reward;
        const char* label;   // the frame shown
        const char* amount;  // "<none>": no amount field on that frame
    };
    // The currency picks the frame and the amount is read separately: "lots" under COIN still
    // shows the COIN frame, with +0. Without a known currency the MESSAGE frame shows, which has
    // no amount field.
    const Case cases[] = {
        {"tokens", {{"currency", "TOKEN"}, {"amount", 3}}, "TOKEN", "+3"},
        {"coins", {{"currency", "COIN"}, {"amount", 50}}, "COIN", "+50"},
        {"none", nullptr, "MESSAGE", "<none>"},
        // From the server, so anything may come: none of it breaks the dialog.
        {"unknown currency", {{"currency", "GEM"}, {"amount", 3}}, "MESSAGE", "<none>"},
        {"no currency", {{"amount", 3}}, "MESSAGE", "<none>"},
        {"not an amount", {{"currency", "COIN"}, {"amount", "lots"}}, "COIN", "+0"},
        {"no amount", {{"currency", "TOKEN"}}, "TOKEN", "+0"},
        {"not a record", "TOKEN", "MESSAGE", "<none>"},
    };
    I18N::setUserLanguage("en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open<PopupDialog>("message.dialog.video_reward", nullptr, c.reward);
        EXPECT_EQ(dialog->clip()->currentLabel(), c.label);
        EXPECT_EQ(text("txtAmount"), c.amount);
        EXPECT_EQ(text("txtMessage"), "Thanks for watching! Here is your reward.");
        EXPECT_EQ(label("btnOk"), "OK");
        EXPECT_EQ(answerBy("btnOk"), std::vector<Value>{});
        // The fixture still holds the closed dialog, so its btnOk can be found and must no longer
        // have a Button attached.
        EXPECT_EQ(Button::getButton(part("btnOk")), nullptr);
    }
}

TEST_F(Dialog, TheBackKeyClosesWithNoResult) {
    open<PopupDialog>("Welcome, $0!", Value::array({"Kia"}), Value{{"currency", "COIN"}, {"amount", 50}});
    EXPECT_EQ(text("txtMessage"), "Welcome, Kia!");
    EXPECT_EQ(answerBy("back"), std::vector<Value>{});
}
