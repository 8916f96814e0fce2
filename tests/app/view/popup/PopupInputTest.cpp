/*
 * Drives the text-entry popup on a simulated stage and checks the field's text, focus and
 * background frame, and the values its close callback receives. Apart from the first test, which
 * shows the popup by hand to look at it before its opening ends, the tests go through the
 * fixture's open. Either way the popup is left in the shared dialog pointer, which the lookups by
 * part name read, so dialog must be set before field or backgroundFrame is called. Where a test
 * opens several popups in turn, it closes each before the next.
 */
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/runtime/Runtime.h"
#include "platform/text/TextField.h"
#include "view/popup/PopupInput.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct Input : DialogApp {
    // Hides the base template of the same name, so a test that wants another title calls
    // DialogApp::open<PopupInput> in full. The default text has three characters, and the caret
    // position and backspace counts below depend on that.
    std::shared_ptr<PopupInput> open(const std::string& defaultText = "abc", bool secret = false) {
        return DialogApp::open<PopupInput>("popup.editor.pseudo.label", nullptr, defaultText, secret);
    }
    // Still works after the popup has closed, because dialog keeps it and its clip alive; the
    // checks after closing rely on this.
    TextFieldPtr field() const { return dialog->clip()->getChild<TextField>("txtInput"); }
    // Frame 1 is the field without focus, frame 2 the field with it.
    int backgroundFrame() const { return dialog->clip()->getChild<MovieClip>("clipInputBG")->currentFrame(); }
};

}  // namespace

TEST_F(Input, OpensWithTheDefaultTextFocusedCaretAtItsEndAndTheSoftKeyboard) {
    // The counter belongs to the shared Runtime and may not start at zero, so the test compares
    // the difference.
    const int requests = Runtime::get().softKeyboardRequests();
    auto d = std::make_shared<PopupInput>("popup.editor.pseudo.label", nullptr, "abc");
    dialog = d;
    EXPECT_EQ(backgroundFrame(), 1);
    Popup::show(d, answers.callback());
    EXPECT_NE(stage->focus(), field()) << "not before the opening animation has ended";
    run(300);
    EXPECT_EQ(field()->text(), "abc");
    EXPECT_EQ(stage->focus(), field());
    EXPECT_EQ(field()->caretIndex(), 3);
    EXPECT_EQ(Runtime::get().softKeyboardRequests(), requests + 1);
    EXPECT_EQ(backgroundFrame(), 2) << "focused";
    // Dropping the focus and tapping the field again shows that the background follows each focus
    // change, not just the opening.
    stage->setFocus(nullptr);
    EXPECT_EQ(backgroundFrame(), 1);
    stage->tap(field());
    EXPECT_EQ(backgroundFrame(), 2);
}

TEST_F(Input, EnterOkCancelAndTheBackKeyCloseWithTheirResults) {
    struct Case {
        const char* how;
        const char* typed;  // typed after the default text
        int erased;         // backspaces before that
        // An empty list and a list holding one null are different results: the back key gives the
        // first, Cancel the second.
        std::vector<Value> result;
    };
    const Case cases[] = {
        {"enter", "", 0, {"abc"}},
        {"btnOk", "d", 0, {"abcd"}},
        {"btnOk", "", 3, {""}},  // an emptied field
        {"btnCancel", "xyz", 0, {nullptr}},
        {"back", "xyz", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        open("abc");
        // The caret starts behind "abc", so three backspaces empty the field, and OK then answers
        // one empty string rather than no value.
        for (int i = 0; i < c.erased; ++i) stage->pressKey(KeyboardEvent::BACKSPACE);
        stage->typeText(c.typed);
        if (std::string(c.how) == "enter") {
            // This branch does not go through answerBy, so it empties the recorded calls itself;
            // the count of one then belongs to this key press alone.
            answers.calls.clear();
            stage->pressKey(KeyboardEvent::ENTER);
            closeFully();
            ASSERT_EQ(answers.calls.size(), 1u);
            EXPECT_EQ(answers.calls[0], c.result);
        } else {
            EXPECT_EQ(answerBy(c.how), c.result);
        }
        // Closed: the field gave up the keys, its buttons and listeners are gone.
        EXPECT_NE(stage->focus(), field());
        EXPECT_EQ(Button::getButton(part("btnOk")), nullptr);
        EXPECT_EQ(Button::getButton(part("btnCancel")), nullptr);
        // Focus is forced onto the closed field: a focus listener still attached would move the
        // background to frame 2.
        stage->setFocus(field());
        EXPECT_EQ(backgroundFrame(), 1) << "no longer listened to";
        stage->setFocus(nullptr);
    }
}

// Both the shown text and the result are compared, since a conversion on the way in that was
// undone on the way out would not show in the result alone.
TEST_F(Input, ThePlayersOwnTextComesBackAsItWas) {
    // A pseudo may read like a translation key, BBCode or a parameter: none of it is read.
    for (const char* pseudo : {"ui.ok", "[b]Kia[/b]", "$0 & <i>", "کیانا"}) {
        SCOPED_TRACE(pseudo);
        open(pseudo);
        EXPECT_EQ(field()->text(), pseudo);
        EXPECT_EQ(answerBy("btnOk"), (std::vector<Value>{pseudo}));
    }
}

TEST_F(Input, TitleButtonsAndTheirSidesInTheUserLanguage) {
    I18N::setUserLanguage("en");
    open();
    EXPECT_EQ(text("txtTitle"), "Choose your nickname");
    EXPECT_EQ(label("btnOk"), "OK");
    EXPECT_EQ(label("btnCancel"), "Cancel");
    EXPECT_GT(part("btnOk")->x(), part("btnCancel")->x());
    answerBy("back");

    I18N::setUserLanguage("fa");
    // Only the title is passed, so the default text is empty, as the field check below expects.
    DialogApp::open<PopupInput>("Mot de passe Admin ?");
    EXPECT_EQ(text("txtTitle"), "Mot de passe Admin ?") << "a literal title shows unchanged";
    EXPECT_EQ(field()->text(), "");
    EXPECT_LT(part("btnOk")->x(), part("btnCancel")->x());
}

TEST_F(Input, ASecretShowsBulletsAndClosesWithWhatWasTyped) {
    open("", true);
    EXPECT_TRUE(field()->displayAsPassword());
    stage->typeText("s3cret");
    EXPECT_EQ(answerBy("btnOk"), (std::vector<Value>{"s3cret"}));
    // Opened again without the flag, the field shows plain text: the secret display does not carry
    // over from the popup before.
    open("");
    EXPECT_FALSE(field()->displayAsPassword());
}

TEST_F(Input, AnEntryThatIsNotShownOrGetsNoKeyboardStillWorks) {
    // Opened off the stage, it asks for nothing.
    const int requests = Runtime::get().softKeyboardRequests();
    // onOpened is called directly on a popup that was never shown, so the unchanged count shows
    // that the keyboard request depends on being on the stage.
    PopupInput loose("popup.editor.pseudo.label");
    loose.onOpened();
    EXPECT_EQ(Runtime::get().softKeyboardRequests(), requests);

    // A device that refuses the soft keyboard: the field still has the focus and takes keys.
    Runtime::get().setMissing(Runtime::SERVICE_SOFT_KEYBOARD);
    open("");
    EXPECT_EQ(stage->focus(), field());
    stage->typeText("ok");
    EXPECT_EQ(answerBy("btnOk"), (std::vector<Value>{"ok"}));
    // The switch sits on the shared Runtime, so it is turned back for whatever runs next.
    Runtime::get().setMissing(Runtime::SERVICE_SOFT_KEYBOARD, false);
}
