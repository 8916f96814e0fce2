#pragma once
// A text entry: a title, one field, OK and Cancel. btnOk and the Enter key close with
// the field's text (possibly empty), btnCancel with null, the back key with nothing.
// Once open, the field has the keyboard focus with the caret at its end, and the soft
// keyboard is asked for.
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupInput : public BasePopup {
public:
    // The title is a translation key (or a literal text) with its "$i" parameters. The
    // field starts with defaultText exactly as given: it is the player's own text (a
    // pseudo, a code), never read as a key or as BBCode. A secret entry (a password)
    // shows a bullet per character.
    explicit PopupInput(const std::string& titleId = "", const Value& titleParams = nullptr,
                        const std::string& defaultText = "", bool secret = false);

    void onOpened() override;
    void onClosed() override;

    const char* kind() const override { return "PopupInput"; }

private:
    void onKeyDown(platform::Event& e);
    void onFocusIn(platform::Event& e);
    void onFocusOut(platform::Event& e);
    void onOk();
    void onCancel() { close({nullptr}); }
    void listen(bool on);

    platform::TextFieldPtr field_;
    platform::MovieClipPtr background_;
};

}  // namespace zolkavra
