#pragma once
// The device's back key (Escape on a desktop) for the whole app. The key first asks the
// topmost object of the layer "popup" to close; only when there is none, or it is closing
// already, does the current page's back handler run; without one, the app asks whether
// to quit. The top bar sets the handler (setupBackButton / hideBackButton) and may call
// handle() from a key listener of its own.
#include "platform/core/Fn.h"
#include "platform/display/Stage.h"

namespace zolkavra {

class BackKey {
public:
    // Listens to the stage's key-down for the back key and Escape; once is enough.
    static void install(platform::Stage& stage);
    // What the key does (the system's own handling is suppressed by the listener).
    static void handle();
    // The back handler of the current page; none (or one whose owner is gone) asks to quit.
    static void setBackHandler(Fn<void()> handler) { handler_ = std::move(handler); }
    static const Fn<void()>& backHandler() { return handler_; }

private:
    static void onKeyDown(platform::Event& e);
    static inline Fn<void()> handler_;
};

}  // namespace zolkavra
