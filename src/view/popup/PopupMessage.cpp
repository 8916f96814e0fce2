/*
 * Fills a message box and chooses between its ribbon and its badge. The public constructor
 * delegates to the protected one, which also serves boxes drawn from another clip.
 */
#include "view/popup/PopupMessage.h"

#include "platform/text/TextField.h"

namespace zolkavra {

PopupMessage::PopupMessage(const std::string& messageId, const Value& messageParams, const std::string& titleId,
                           const Value& titleParams)
    : PopupMessage("mcPopupMessage", messageId, messageParams, titleId, titleParams) {}

PopupMessage::PopupMessage(const char* assetName, const std::string& messageId, const Value& messageParams,
                           const std::string& titleId, const Value& titleParams)
    : BasePopup(assetName) {
    setHtml("txtTitle", titleId, titleParams);
    setHtml("txtMessage", messageId, messageParams);
    // A title shows on its ribbon; without one a badge stands there instead.
    auto title = part<platform::TextField>("txtTitle");
    // The test reads the field after setHtml, so the text actually shown decides, not titleId. A
    // clip without the field counts as untitled.
    const bool titled = title && !title->text().empty();
    if (auto ribbon = part("ribbon")) ribbon->setVisible(titled);
    if (auto badge = part("badge")) badge->setVisible(!titled);
    setupButton(part("btnOk"), fn(this, &PopupMessage::onOk), {{"textId", "ui.ok"}});
}

}  // namespace zolkavra
