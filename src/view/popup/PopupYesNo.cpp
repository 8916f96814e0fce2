#include "view/popup/PopupYesNo.h"

#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

PopupYesNo::PopupYesNo(const std::string& textId, const Value& textParams) : BasePopup("mcPopupYesNo") {
    const Value centred = {{"verticalCenter", true}};
    if (auto title = part<TextField>("txtTitle")) TextUtil::setHtmlText(title, "popup.yes_no.title", nullptr, centred);
    if (auto message = part<TextField>("txtMessage")) TextUtil::setHtmlText(message, textId, textParams, centred);
    auto ok = part("btnOk");
    auto cancel = part("btnCancel");
    // Read from the right, the answers change sides too.
    if (ok && cancel && !I18N::leftToRight()) {
        double x = ok->x();
        ok->setX(cancel->x());
        cancel->setX(x);
    }
    setupButton(ok, fn(this, &PopupYesNo::onOk), {{"textId", "ui.yes"}});
    setupButton(cancel, fn(this, &PopupYesNo::onCancel), {{"textId", "ui.no"}});
}

}  // namespace zolkavra
