// Popups and overlays over the start screen.
#include <memory>

#include "Main.h"
#include "classes/Popup.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/components/WebView.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra::screens {

// The question the back key asks when nothing else takes it, fully open.
ZK_SCENE("popup-exit") {
    auto popup = std::make_shared<PopupYesNo>("popup.exit_app.message");
    Popup::show(popup, nullptr, "popup_exit_app");
    app.advance(600);
    if (auto message = popup->clip()->getChild<platform::TextField>("txtMessage")) app.checkDirection(message);
}

// The in-app web view over the app: the header with its close button above the page.
ZK_SCENE("webview") {
    WebView::open("https://help.example/faq?token=never-shown");
    app.advance(100);
}

}  // namespace zolkavra::screens
