/*
 * Sets the bubble up once, in the constructor: frame, picture, text, both buttons and the mirrored
 * layout. The dimming shade waits for onOpening, because it is a child of the parent container and
 * not of the bubble.
 */
#include "view/components/PopupTuto.h"

#include "foundation/utils/I18N.h"
#include "platform/display/DisplayObjectContainer.h"
#include "view/fx/ArrowFX.h"

namespace zolkavra {

using namespace platform;

PopupTuto::PopupTuto(const std::string& messageId, const Value& messageParams, bool bNext, bool bClose, bool bModal,
                     std::optional<std::string> imageLabel)
    : BasePopup("mcPopupTuto"), bNext_(bNext), bClose_(bClose), bModal_(bModal) {
    // A label the clip lacks falls back to frame 1.
    clip()->gotoAndStop(imageLabel ? "IMAGE" : "TEXT");
    if (imageLabel)
        if (auto image = part<MovieClip>("image")) image->gotoAndStop(*imageLabel);
    setHtml("txtMessage", messageId, messageParams);
    auto next = part("btnNext");
    auto closeBtn = part("btnClose");
    setupButton(closeBtn, fn(this, &PopupTuto::onClose));
    setupButton(next, fn(this, &PopupTuto::onNext));
    // Both buttons are wired whatever the flags say; the flags decide only which ones show.
    if (closeBtn) closeBtn->setVisible(bClose_);
    if (next) next->setVisible(bNext_);
    ArrowFX::pointReadingWay(next);
    // Negating x mirrors about the bubble's origin: a button at 150 moves to -150. The text field
    // keeps its place.
    if (!I18N::leftToRight()) {
        if (auto bg = part("bg")) bg->setScaleX(-bg->scaleX());
        if (next) next->setX(-next->x());
        if (closeBtn) closeBtn->setX(-closeBtn->x());
    }
}

void PopupTuto::onOpening() {
    if (auto container = parent())
        if (auto modal = container->getChildByName("modal")) modal->setVisible(bModal_);
}

}  // namespace zolkavra
