/*
 * Asks a question under a fixed title, with Yes and No trading places in right-to-left languages
 * before they are set up as buttons.
 */
#include "view/popup/PopupYesNo.h"

namespace zolkavra {

PopupYesNo::PopupYesNo(const std::string& textId, const Value& textParams) : BasePopup("mcPopupYesNo") {
    setHtml("txtTitle", "popup.yes_no.title");
    setHtml("txtMessage", textId, textParams);
    auto ok = part("btnOk");
    auto cancel = part("btnCancel");
    mirrorForRightToLeft(ok, cancel);
    setupButton(ok, fn(this, &PopupYesNo::onOk), {{"textId", "ui.yes"}});
    setupButton(cancel, fn(this, &PopupYesNo::onCancel), {{"textId", "ui.no"}});
}

}  // namespace zolkavra
