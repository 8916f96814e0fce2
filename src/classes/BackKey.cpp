/*
 * Offers a back or Escape press to the popup, then the page handler, then the quit prompt, and
 * stops at the first that takes it.
 */
#include "classes/BackKey.h"

#include "Main.h"
#include "classes/Popup.h"
#include "platform/core/KeyboardEvent.h"

namespace zolkavra {

using namespace platform;

void BackKey::install(Stage& stage) { stage.addEventListener(KeyboardEvent::KEY_DOWN, fn(&BackKey::onKeyDown)); }

void BackKey::onKeyDown(Event& e) {
    auto* key = e.as<KeyboardEvent>();
    if (!key || (key->keyCode != KeyboardEvent::BACK && key->keyCode != KeyboardEvent::ESCAPE)) return;
    e.preventDefault();
    handle();
}

void BackKey::handle() {
    // A popup that refuses to close still takes the key.
    if (Popup::closePopup()) return;
    if (handler_.alive()) {
        handler_();
        return;
    }
    // The default askConfirm of true applies; while no Main is set, the key has no effect.
    if (auto* main = Main::instance()) main->exit();
}

}  // namespace zolkavra
