#pragma once
// A yes/no question: btnOk closes with true, btnCancel with false, the back key with
// nothing, which callers read as no.
#include <string>

#include "platform/core/Value.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupYesNo : public BasePopup {
public:
    // The message is a translation key (or a literal text) with its "$i" parameters.
    explicit PopupYesNo(const std::string& textId = "", const Value& textParams = nullptr);

    void onOpened() override {}

    const char* kind() const override { return "PopupYesNo"; }

private:
    void onOk() { close({true}); }
    void onCancel() { close({false}); }
};

}  // namespace zolkavra
