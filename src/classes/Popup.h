#pragma once
// Every dialog of the app is a popup: a display object shown over the current page in a
// dimmed, modal container on the layer "popup", animated in and out, and closed by the
// popup itself (a PopupEvent::CLOSE with its results) when it is done. Popup shows,
// closes and finds them. The back key closes the topmost one through closePopup, so a
// popup copes with being closed without results at any time unless it forbids it
// (PopupContract::preventClose).
//
//   Popup::show(std::make_shared<PopupYesNo>("popup.exit_app.message"),
//               [](const std::vector<Value>& r) { bool yes = !r.empty() && r[0] == true; },
//               "popup_exit_app");
#include <string>
#include <vector>

#include "platform/core/Fn.h"
#include "platform/core/Value.h"
#include "platform/display/DisplayObject.h"

namespace zolkavra {

class Popup {
public:
    // A closing popup's name gets this in front; its container keeps the shown name.
    static constexpr const char* CLOSING_PREFIX = "X-";
    // The layer the containers go on.
    static constexpr const char* LAYER = "popup";

    // Called with the close event's values (none when the back key closed the popup),
    // after the popup's container has left the screen.
    using CloseCallback = Fn<void(const std::vector<Value>&)>;

    // Shows `popup` on top of the layer, named `name` or, without one, "_popup_" + count.
    static void show(const platform::DisplayObjectPtr& popup, CloseCallback closeCallback = nullptr,
                     const std::string& name = "");
    // Asks the popup named `name` (without one: the topmost object of the layer) to close
    // without results. True when an object that is not closing was found, also when its
    // preventClose kept it open; false when none was, or it is closing already.
    static bool closePopup(const std::string& name = "");
    // Asks every shown popup to close, each by itself, so popups sharing a name all close.
    static void closeAll();
    // The popup named `name`, or the topmost object of the layer: a container gives its
    // popup, any other object (the settings menu, the busy overlay, the web view) itself.
    // Null when there is none. With several of one name the topmost is taken.
    static platform::DisplayObjectPtr getPopup(const std::string& name = "");
    // Objects on the layer.
    static int numPopups();
    // Popups shown so far, for the default names.
    static int count() { return count_; }

private:
    static inline int count_ = 0;
};

}  // namespace zolkavra
