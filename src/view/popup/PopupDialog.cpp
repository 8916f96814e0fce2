#include "view/popup/PopupDialog.h"

#include "foundation/ui/TextUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

PopupDialog::PopupDialog(const std::string& message, const Value& params, const Value& reward)
    : BasePopup("mcPopupDialog") {
    if (!reward.is_object()) {
        clip()->gotoAndStop(FRAME_MESSAGE);
    } else {
        // A currency the clip has no frame for falls back to frame 1, which shows no amount.
        const Value& currency = ValueUtil::field(reward, "currency");
        if (currency.is_string()) clip()->gotoAndStop(currency.get<std::string>());
        TextUtil::setText(part<TextField>("txtAmount"), amountText(ValueUtil::field(reward, "amount")));
    }
    setHtml("txtMessage", message, params);
    setupButton(part("btnOk"), fn(this, &PopupDialog::onOk), {{"textId", "ui.ok"}});
}

}  // namespace zolkavra
