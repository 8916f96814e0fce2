#pragma once
// What the popup manager asks of a popup, each part optional: a display object that
// does not implement this is shown with the defaults. A hook that throws is ignored and
// the popup goes on opening or closing.
#include <string>

namespace zolkavra {

class PopupContract {
public:
    static constexpr const char* VERTICAL = "vertical";
    static constexpr const char* HORIZONTAL = "horizontal";

    virtual ~PopupContract() = default;

    // Right after the popup is put on screen, before its opening animation.
    virtual void onOpening() {}
    // The opening animation has ended; the popup takes input from now on.
    virtual void onOpened() {}
    // At the start of the close, before the closing animation.
    virtual void onClosing() {}
    // The closing animation has ended, before the container leaves the screen.
    virtual void onClosed() {}
    // VERTICAL (drops in and out) or HORIZONTAL (slides across).
    virtual std::string direction() const { return VERTICAL; }
    // True: the back key (closePopup) leaves the popup open.
    virtual bool preventClose() const { return false; }
};

}  // namespace zolkavra
