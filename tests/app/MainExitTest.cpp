/*
 * Drives the question that Main::exit() puts up, from the dialog opening to the runtime's exit
 * request. A test opens it with ask(), answers through the dialog's own buttons or the back key,
 * then steps the stage. Two results tell the outcome: whether the runtime was asked to exit, and
 * which app statuses were sent.
 */
#include <gtest/gtest.h>

#include "classes/Navigation.h"
#include "app/classes/PopupFixture.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
#include "view/popup/PopupYesNo.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct ExitQuestion : PopupApp {
    std::shared_ptr<PopupYesNo> ask() {
        main->exit();
        auto dialog = std::dynamic_pointer_cast<PopupYesNo>(Popup::getPopup("popup_exit_app"));
        // Not an ASSERT, which cannot be used in a function that returns a value, so a null dialog
        // can reach the caller.
        EXPECT_TRUE(dialog);
        run(300);  // open: it takes taps now
        return dialog;
    }
    // Taps a button and steps until the dialog has left the screen.
    void answer(const std::shared_ptr<PopupYesNo>& dialog, const char* button) {
        ASSERT_TRUE(stage->tap(dialog->clip()->getChildByName(button)));
        ASSERT_TRUE(stage->advanceUntil([&] { return Popup::numPopups() == 0; }, 30, FRAME_MS));
    }
};

}  // namespace

TEST_F(ExitQuestion, AsksWithTheExitMessage) {
    I18N::setUserLanguage("en");
    auto dialog = ask();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->clip()->getChild<TextField>("txtMessage")->text(), "Do you really want to quit the game?");
    EXPECT_FALSE(Runtime::get().exitRequested());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(ExitQuestion, NoRunsOn) {
    answer(ask(), "btnCancel");
    run(1000);
    EXPECT_FALSE(Runtime::get().exitRequested());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(ExitQuestion, YesEndsTheApp300MsAfterTheAnswer) {
    answer(ask(), "btnOk");
    // Counted from the frame in which the dialog was gone: nothing at 299 ms, then one more brings
    // the exit request and a single false status.
    run(299);
    EXPECT_FALSE(Runtime::get().exitRequested());
    EXPECT_TRUE(statuses.empty());
    run(1);
    EXPECT_TRUE(Runtime::get().exitRequested());
    EXPECT_EQ(statuses, (std::vector<bool>{false}));
}

TEST_F(ExitQuestion, TheBackKeyClosesItWithNoAnswerAndTheAppRunsOn) {
    ask();
    EXPECT_TRUE(stage->pressBack());
    ASSERT_TRUE(stage->advanceUntil([&] { return Popup::numPopups() == 0; }, 30, FRAME_MS));
    run(1000);
    EXPECT_FALSE(Runtime::get().exitRequested());
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(Popup::numPopups(), 0);  // the back key did not ask again
}

TEST_F(ExitQuestion, TheExitRouteAsksOnlyWhenToldTo) {
    Navigation::go("/exit", {{"confirm", true}});
    EXPECT_NE(Popup::getPopup("popup_exit_app"), nullptr);
    EXPECT_FALSE(Runtime::get().exitRequested());
    // Without confirm the route exits at once, even though the question from the first call is
    // still open.
    Navigation::go("/exit");
    EXPECT_TRUE(Runtime::get().exitRequested());
}
