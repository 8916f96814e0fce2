// Popups and overlays over the start screen.
#include <memory>
#include <string>

#include "Main.h"
#include "classes/Navigation.h"
#include "classes/Popup.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/components/WebView.h"
#include "view/popup/PopupBigMessage.h"
#include "view/popup/PopupDialog.h"
#include "view/popup/PopupIncent.h"
#include "view/popup/PopupInput.h"
#include "view/popup/PopupMessage.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra::screens {

namespace {

// Shows a dialog, lets its opening tween run its course and checks its text's direction.
template <class Dialog>
std::shared_ptr<Dialog> showDialog(SceneApp& app, std::shared_ptr<Dialog> dialog, const char* field = "txtMessage",
                                   const std::string& name = "") {
    Popup::show(dialog, nullptr, name);
    app.advance(600);
    if (auto tf = dialog->clip()->template getChild<platform::TextField>(field)) app.checkDirection(tf);
    return dialog;
}

}  // namespace

// The question the back key asks when nothing else takes it, fully open.
ZK_SCENE("popup-exit") { showDialog(app, std::make_shared<PopupYesNo>("popup.exit_app.message"), "txtMessage", "popup_exit_app"); }

// The nickname entry with the current nickname in the field, which has the focus.
ZK_SCENE("popup-input") {
    const std::string pseudo = app.language() == "fa" ? "کیانا" : "Kiana";
    showDialog(app, std::make_shared<PopupInput>("popup.editor.pseudo.label", nullptr, pseudo), "txtTitle");
}

// The tester's password entry with a password typed: bullets only.
ZK_SCENE("popup-input-password") {
    showDialog(app, std::make_shared<PopupInput>("Mot de passe Admin ?", nullptr, "", true), "txtTitle");
    app.stage().typeText("not-shown");
    app.advance(100);
}

// The message an outdated app shows for good, by its route.
ZK_SCENE("popup-message-outdated") {
    Navigation::go("/newVersion");
    app.advance(600);
    auto dialog = std::dynamic_pointer_cast<PopupMessage>(Popup::getPopup("popup_version_outdated"));
    if (auto tf = dialog ? dialog->clip()->getChild<platform::TextField>("txtMessage") : nullptr) app.checkDirection(tf);
}

// A mode's help: a long text under its title.
ZK_SCENE("popup-big-message") {
    showDialog(app, std::make_shared<PopupBigMessage>("mode.chaos.help.desc", nullptr, "mode.chaos.help.title"));
}

// The reward of a watched video: three tokens.
ZK_SCENE("popup-dialog-token") {
    showDialog(app, std::make_shared<PopupDialog>("message.dialog.video_reward", nullptr,
                                                  Value{{"currency", "TOKEN"}, {"amount", 3}}));
}

// The sponsoring offer: coins for inviting a friend.
ZK_SCENE("popup-incent-coins") {
    showDialog(app, std::make_shared<PopupIncent>("popup.incent.sponsoring", Value::array({100}), 100));
}

// The in-app web view over the app: the header with its close button above the page.
ZK_SCENE("webview") {
    WebView::open("https://help.example/faq?token=never-shown");
    app.advance(100);
}

}  // namespace zolkavra::screens
