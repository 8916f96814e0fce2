#pragma once
// What the router needs of a page: its name and the two moments of its life. A page is
// built by its route, entered after the old page's exit, and takes itself off the display
// in its own exit (at once or after a fade of its own).
#include <string>

namespace zolkavra {

class Page {
public:
    virtual ~Page() = default;
    // "loading", "landing", "tuto", "home", "game", "test"; empty for pages without one.
    virtual std::string pageName() const { return {}; }
    virtual void enter() {}
    virtual void exit() {}
};

}  // namespace zolkavra
