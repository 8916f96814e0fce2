#include <gtest/gtest.h>

#include "app/classes/PopupFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
#include "view/popup/PopupYesNo.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct YesNo : PopupApp {
    Answers answers;
    std::shared_ptr<PopupYesNo> dialog;

    void open(const std::string& textId = "popup.exit_app.message", const Value& params = nullptr) {
        dialog = std::make_shared<PopupYesNo>(textId, params);
        Popup::show(dialog, answers.callback(), "popup_question");
        run(300);
    }
    DisplayObjectPtr part(const char* name) const { return dialog->clip()->getChildByName(name); }
    std::string text(const char* name) const {
        auto tf = dialog->clip()->getChild<TextField>(name);
        return tf ? tf->text() : "<none>";
    }
    std::string label(const char* button) const {
        auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(part(button));
        auto tf = c ? c->getChild<TextField>("tf") : nullptr;
        return tf ? tf->text() : "<none>";
    }
    void closeFully() { ASSERT_TRUE(stage->advanceUntil([&] { return Popup::numPopups() == 0; }, 30, FRAME_MS)); }
};

}  // namespace

TEST_F(YesNo, YesClosesWithTrueNoWithFalse) {
    struct Case {
        const char* button;
        Value result;
    };
    for (const Case& c : {Case{"btnOk", true}, Case{"btnCancel", false}}) {
        answers.calls.clear();
        open();
        ASSERT_TRUE(stage->tap(part(c.button))) << c.button;
        closeFully();
        ASSERT_EQ(answers.calls.size(), 1u) << c.button;
        EXPECT_EQ(answers.calls[0], (std::vector<Value>{c.result})) << c.button;
        // Its buttons were released when it closed.
        EXPECT_EQ(Button::getButton(part("btnOk")), nullptr);
        EXPECT_EQ(Button::getButton(part("btnCancel")), nullptr);
    }
}

TEST_F(YesNo, TheBackKeyAnswersNothingWhichReadsAsNo) {
    open();
    bool yes = true;
    Popup::show(std::make_shared<PopupYesNo>("popup.exit_app.message"), [&](const std::vector<Value>& r) {
        yes = !r.empty() && r[0] == true;
    });
    run(300);
    stage->pressBack();
    ASSERT_TRUE(stage->advanceUntil([&] { return Popup::numPopups() == 1; }, 30, FRAME_MS));
    EXPECT_FALSE(yes);
    EXPECT_TRUE(answers.calls.empty());  // the dialog underneath stays
}

TEST_F(YesNo, ButtonsTakeNoTapsWhileItOpensAndOneAnswerOnly) {
    dialog = std::make_shared<PopupYesNo>("popup.exit_app.message");
    Popup::show(dialog, answers.callback());
    EXPECT_FALSE(stage->tap(part("btnOk")));
    run(300);
    ASSERT_TRUE(stage->tap(part("btnOk")));
    stage->advance(FRAME_MS);  // the handler runs on the frame after the tap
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
    for (auto& c : cases) {
        open(c.textId, c.params);
        EXPECT_EQ(text("txtMessage"), c.shown) << c.textId;
        PopupEvent::close(*dialog);
        closeFully();
    }
}
