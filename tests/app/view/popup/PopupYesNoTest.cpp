/*
 * Checks the yes/no question popup: which value each way of closing hands to the callback, when
 * its buttons take taps, and how its texts follow the language and parameters. The fixture's open
 * shows the popup and stores it in dialog, and answerBy closes it and returns the recorded values.
 * Two tests show a popup by hand instead, one to stack a second question on the first and one to
 * tap before the opening has ended.
 */
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
#include "view/popup/PopupYesNo.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct YesNo : DialogApp {
    void open(const std::string& textId = "popup.exit_app.message", const Value& params = nullptr) {
        DialogApp::open<PopupYesNo>(textId, params);
    }
};

}  // namespace

TEST_F(YesNo, YesClosesWithTrueNoWithFalse) {
    struct Case {
        const char* button;
        Value result;
    };
    // OK answers one true and Cancel one false, so a caller can tell No from the back key, which
    // answers with an empty list.
    for (const Case& c : {Case{"btnOk", true}, Case{"btnCancel", false}}) {
        open();
        EXPECT_EQ(answerBy(c.button), (std::vector<Value>{c.result})) << c.button;
        // Its buttons were released when it closed.
        EXPECT_EQ(Button::getButton(part("btnOk")), nullptr);
        EXPECT_EQ(Button::getButton(part("btnCancel")), nullptr);
    }
}

TEST_F(YesNo, TheBackKeyAnswersNothingWhichReadsAsNo) {
    open();
    // Starts as true, so the final check passes only if the callback ran and set it to false.
    bool yes = true;
    Popup::show(std::make_shared<PopupYesNo>("popup.exit_app.message"), [&](const std::vector<Value>& r) {
        // The emptiness test must come first, since the back key gives an empty list and r[0]
        // would then read past its end.
        yes = !r.empty() && r[0] == true;
    });
    run(300);
    stage->pressBack();
    // Two popups are open here, so a count of one means that only the upper one has gone.
    ASSERT_TRUE(stage->advanceUntil([&] { return Popup::numPopups() == 1; }, 30, FRAME_MS));
    EXPECT_FALSE(yes);
    EXPECT_TRUE(answers.calls.empty());  // the dialog underneath stays
}

TEST_F(YesNo, ButtonsTakeNoTapsWhileItOpensAndOneAnswerOnly) {
    // Not opened through open, which would already have run past the opening animation in which
    // taps are refused.
    dialog = std::make_shared<PopupYesNo>("popup.exit_app.message");
    Popup::show(dialog, answers.callback());
    EXPECT_FALSE(stage->tap(part("btnOk")));
    run(300);
    ASSERT_TRUE(stage->tap(part("btnOk")));
    stage->advance(FRAME_MS);  // the handler runs on the frame after the tap
    // The second tap lands on Cancel after Yes has been handled. The button accepts it, yet the
    // callback still has one call, with true.
    EXPECT_TRUE(stage->tap(part("btnCancel")));  // still takes taps while it closes
    closeFully();
    ASSERT_EQ(answers.calls.size(), 1u);
    EXPECT_EQ(answers.calls[0], (std::vector<Value>{true}));
}

TEST_F(YesNo, MessageTitleAndLabelsInTheUserLanguage) {
    I18N::setUserLanguage("en");
    open();
    EXPECT_EQ(text("txtTitle"), "Confirm");
    EXPECT_EQ(text("txtMessage"), "Do you really want to quit the game?");
    EXPECT_EQ(label("btnOk"), "Yes");
    EXPECT_EQ(label("btnCancel"), "No");
    EXPECT_GT(part("btnOk")->x(), part("btnCancel")->x());  // Yes on the right
    // Closes without a button, since only the texts matter here; the English dialog must be gone
    // before the Persian one opens.
    PopupEvent::close(*dialog);
    closeFully();

    I18N::setUserLanguage("fa");
    open();
    EXPECT_EQ(label("btnOk"), "بله");
    EXPECT_EQ(label("btnCancel"), "خیر");
    EXPECT_LT(part("btnOk")->x(), part("btnCancel")->x());  // read from the right: Yes first
}

TEST_F(YesNo, LiteralTextsAndParametersWhichStayText) {
    I18N::setUserLanguage("en");
    struct Case {
        const char* textId;
        Value params;
        const char* shown;
    };
    const Case cases[] = {
        {"Play again now?", nullptr, "Play again now?"},
        {"Spend $0 coins on $1?", {5, "<b>hat</b>"}, "Spend 5 coins on <b>hat</b>?"},
        {"", nullptr, ""},
    };
    // For the second case, $0 becomes 5 and $1 becomes "<b>hat</b>" with its tags left as text. An
    // empty id shows an empty message.
    for (auto& c : cases) {
        open(c.textId, c.params);
        EXPECT_EQ(text("txtMessage"), c.shown) << c.textId;
        PopupEvent::close(*dialog);
        closeFully();
    }
}
