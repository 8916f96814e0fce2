#pragma once
// A generic dialog shown through the popup manager on the app as it starts, with what its
// tests read: its designed children, their texts, its buttons' labels, and the values of
// its close callback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/classes/PopupFixture.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/text/TextField.h"
#include "view/popup/BasePopup.h"

namespace zolkavra::test {

struct DialogApp : PopupApp {
    Answers answers;
    std::shared_ptr<BasePopup> dialog;

    // Shows the dialog and steps through its opening animation.
    template <class Dialog, class... Args>
    std::shared_ptr<Dialog> open(Args&&... args) {
        auto d = std::make_shared<Dialog>(std::forward<Args>(args)...);
        dialog = d;
        Popup::show(d, answers.callback(), "popup_dialog");
        run(300);
        return d;
    }
    platform::DisplayObjectPtr part(const char* name) const { return dialog->clip()->getChildByName(name); }
    // The text of a field of the dialog; "<none>" when it has no such field.
    std::string text(const char* name) const {
        auto tf = dialog->clip()->getChild<platform::TextField>(name);
        return tf ? tf->text() : "<none>";
    }
    std::string label(const char* button) const {
        auto c = std::dynamic_pointer_cast<platform::DisplayObjectContainer>(part(button));
        auto tf = c ? c->getChild<platform::TextField>("tf") : nullptr;
        return tf ? tf->text() : "<none>";
    }
    void closeFully() { ASSERT_TRUE(stage->advanceUntil([&] { return Popup::numPopups() == 0; }, 30, FRAME_MS)); }
    // Taps a button (the back key for "back") and steps until the dialog has gone.
    void closeBy(const std::string& button) {
        if (button == "back") stage->pressBack();
        else EXPECT_TRUE(stage->tap(part(button.c_str()))) << button;
        closeFully();
    }
    // The same, and the values its close callback received, which must have run once.
    std::vector<Value> answerBy(const std::string& button) {
        answers.calls.clear();
        closeBy(button);
        EXPECT_EQ(answers.calls.size(), 1u) << button;
        return answers.calls.empty() ? std::vector<Value>{Value("<no call>")} : answers.calls[0];
    }
};

}  // namespace zolkavra::test
