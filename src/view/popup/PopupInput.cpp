/*
 * Runs a one-field text entry from construction to close. The constructor fills the field and
 * hooks its key and focus events; onOpened takes the focus, which needs the field to be on a
 * stage; onClosed gives up both. The background clip follows the focus, on frame 2 while the field
 * has it and on frame 1 otherwise.
 */
#include "view/popup/PopupInput.h"

#include <utility>

#include "platform/core/FocusEvent.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

using namespace platform;

PopupInput::PopupInput(const std::string& titleId, const Value& titleParams, const std::string& defaultText,
                       bool secret)
    : BasePopup("mcPopupInput") {
    setHtml("txtTitle", titleId, titleParams);
    field_ = part<TextField>("txtInput");
    if (field_) {
        field_->setDisplayAsPassword(secret);
        field_->setText(defaultText);
    }
    background_ = part<MovieClip>("clipInputBG");
    if (background_) background_->gotoAndStop(1);
    listen(true);
    auto ok = part("btnOk");
    auto cancel = part("btnCancel");
    mirrorForRightToLeft(ok, cancel);
    setupButton(ok, fn(this, &PopupInput::onOk), {{"textId", "ui.ok"}});
    setupButton(cancel, fn(this, &PopupInput::onCancel), {{"textId", "ui.cancel"}});
}

void PopupInput::listen(bool on) {
    if (!field_) return;
    // One table serves adding and removing, so the two stay in step. Removal relies on fn for the
    // same object and method matching the listener added earlier.
    const std::pair<const char*, EventListener> listeners[] = {
        {KeyboardEvent::KEY_DOWN, fn(this, &PopupInput::onKeyDown)},
        {FocusEvent::FOCUS_IN, fn(this, &PopupInput::onFocusIn)},
        {FocusEvent::FOCUS_OUT, fn(this, &PopupInput::onFocusOut)},
    };
    for (const auto& [type, listener] : listeners) {
        if (on) field_->addEventListener(type, listener);
        else field_->removeEventListener(type, listener);
    }
}

void PopupInput::onOpened() {
    Stage* stage = field_ ? field_->stage() : nullptr;
    if (!stage) return;
    stage->setFocus(field_);
    // Equal start and end place a caret without selecting text: "abc" gives 3 and 3.
    field_->setSelection(field_->length(), field_->length());
    // A device without an on-screen keyboard refuses; the field still takes keys.
    Runtime::get().requestSoftKeyboard();
}

void PopupInput::onClosed() {
    BasePopup::onClosed();
    // The field leaves the screen: it no longer takes the keys (and shows so).
    if (field_ && field_->hasFocus()) field_->stage()->setFocus(nullptr);
    // The listeners go after the focus is dropped, so onFocusOut can still reset the background.
    listen(false);
}

void PopupInput::onKeyDown(Event& e) {
    auto* key = e.as<KeyboardEvent>();
    if (key && key->keyCode == KeyboardEvent::ENTER) onOk();
}

void PopupInput::onFocusIn(Event&) {
    if (background_) background_->gotoAndStop(2);
}

void PopupInput::onFocusOut(Event&) {
    if (background_) background_->gotoAndStop(1);
}

// Without a field the result is an empty string, which stays distinct from Cancel's null.
void PopupInput::onOk() { close({field_ ? field_->text() : std::string()}); }

}  // namespace zolkavra
