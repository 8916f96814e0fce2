#pragma once
// An incentive offer: a message, an amount of coins with its icon, OK (closes with true)
// and a close button (false); the back key closes with nothing, read as no.
#include <string>

#include "platform/core/Value.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupIncent : public BasePopup {
public:
    // The icon's scale in the dialog.
    static constexpr double ICON_SCALE = 1.5;

    // The message is a translation key (or a literal text) with its "$i" parameters; the
    // icon shows its first frame, or the frame labelled iconLabel when it has one.
    explicit PopupIncent(const std::string& message, const Value& params = nullptr, double nbCoins = 0,
                         const std::string& iconLabel = "");

    const char* kind() const override { return "PopupIncent"; }

private:
    void onOk() { close({true}); }
    void onClose() { close({false}); }
};

}  // namespace zolkavra
