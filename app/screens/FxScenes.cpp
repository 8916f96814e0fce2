// Effects over the start screen: the toasts and the busy overlay.
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/fx/ErrorFX.h"
#include "view/fx/LoaderFX.h"

namespace zolkavra::screens {

namespace {
void checkToastText(SceneApp& app) {
    if (auto toast = ErrorFX::current())
        if (auto tf = toast->clip()->getChild<platform::TextField>("tf")) app.checkDirection(tf);
}
}  // namespace

// An error toast once it has risen into place.
ZK_SCENE("toast-error") {
    ErrorFX::show("NO_NETWORK", 6000);
    app.advance(700);
    checkToastText(app);
}

// The information look of the toast.
ZK_SCENE("toast-info") {
    ErrorFX::show("GENERIC", 6000, ErrorFX::TYPE_INFO);
    app.advance(700);
    checkToastText(app);
}

// The busy overlay while the app connects, its animation mid-bounce.
ZK_SCENE("overlay-connecting") {
    LoaderFX::start("ui.connecting");
    app.advance(400);
    if (auto overlay = LoaderFX::current())
        if (auto tf = overlay->getChild<platform::TextField>("tf")) app.checkDirection(tf);
}

}  // namespace zolkavra::screens
