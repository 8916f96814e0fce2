#pragma once
// The page between the loading page and the app's first screen: it has no display and
// lives for one frame. A player who has not seen the tutorial's introduction goes to the
// tutorial, any other to the home page.
#include <string>

#include "classes/Page.h"
#include "platform/core/Alive.h"

namespace zolkavra {

class LandingPage : public Page, public Alive {
public:
    std::string pageName() const override { return "landing"; }
    // Tracks the view and opens the next route on the next frame.
    void enter() override;
    // Ends the busy overlay.
    void exit() override;

private:
    void go(const std::string& uri);
};

}  // namespace zolkavra
