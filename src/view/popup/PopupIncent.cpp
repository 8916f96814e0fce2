/*
 * Fills the incentive dialog with its message, signed amount and icon, and sets up the two buttons
 * that answer it.
 */
#include "view/popup/PopupIncent.h"

#include "foundation/ui/TextUtil.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

PopupIncent::PopupIncent(const std::string& message, const Value& params, double nbCoins, const std::string& iconLabel)
    : BasePopup("mcPopupIncent") {
    TextUtil::setText(part<TextField>("txtAmount"), amountText(nbCoins));
    setHtml("txtMessage", message, params);
    setupButton(part("btnOk"), fn(this, &PopupIncent::onOk), {{"textId", "ui.ok"}});
    setupButton(part("btnClose"), fn(this, &PopupIncent::onClose));
    if (auto icon = part<MovieClip>("icon")) {
        // Frame 1 is set first, so an empty label or one the icon lacks leaves it there.
        icon->gotoAndStop(1);
        icon->setScaleX(ICON_SCALE);
        icon->setScaleY(ICON_SCALE);
        if (!iconLabel.empty() && icon->hasLabel(iconLabel)) icon->gotoAndStop(iconLabel);
    }
}

}  // namespace zolkavra
