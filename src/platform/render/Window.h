#pragma once
// A desktop window that shows the drawn frames and turns the mouse into touch input,
// the wheel into wheel events, Escape into the back key, typing into text input and
// closing the window into the runtime's exit. The system's web views lie over the app
// as panels showing their address; a press inside one goes to the view, not to the app.
// Only the launcher opens one: tests and CI run headless and never start the window
// system.
#include <memory>
#include <string>

#include "platform/render/BitmapData.h"

namespace zolkavra::platform {

class Stage;

class Window {
public:
    // A display to open a window on: DISPLAY or WAYLAND_DISPLAY is set.
    static bool displayAvailable();
    // Whether a run opens a window: forced either way, else when a display is there
    // and ZOLKAVRA_HEADLESS is not set.
    static bool wanted(bool forceWindow, bool forceHeadless);

    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens a window for a device screen of width by height pixels, shrunk to fit the
    // desktop when larger. False, with the reason in `error`, when it cannot.
    bool open(const std::string& title, int width, int height, std::string* error = nullptr);
    bool isOpen() const;
    // Passes the pending input to the stage. Closing the window signals the runtime's
    // exiting and asks it to exit.
    void pollEvents(Stage& stage);
    // Shows a frame with the web views over it; `changed` false shows the last one again
    // without copying it, unless the web views changed.
    void present(const BitmapData& frame, bool changed);
    void close();

    // Draws the web views on the stage over a frame of the device's size, as the window
    // shows them: each a page panel with its address, the later placed on top.
    static void drawWebViews(BitmapData& frame);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace zolkavra::platform
