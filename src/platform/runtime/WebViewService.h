#pragma once
// The system's web views, which an app places over its own display, as this desktop
// stands in for them. Nothing is fetched and nothing a page would bring is run: a view
// keeps the address it was asked to load, and the window draws a panel showing that
// address where the page would be. Every call is recorded in order, so tests can read
// what the app asked for; the records stay in memory and are never logged (a link's
// query may carry an access token).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/core/Value.h"

namespace zolkavra::platform {

// One call on a view: its id, the operation and its arguments by name.
//   "create" {}, "stage" {on}, "viewPort" {x, y, width, height}, "loadURL" {url}, "dispose" {}
struct WebViewCall {
    int view = 0;
    std::string op;
    Value args;
};

// A view on the stage, as the window draws it.
struct ShownWebView {
    int view = 0;
    Rect viewPort;         // device pixels
    std::string location;  // the last address loaded, whole
};

class WebViewService {
public:
    static constexpr const char* BLANK = "about:blank";

    // A new view, off the stage; ids count from 1 and are never reused.
    static int create();
    // Puts the view on the stage, above every view already there, or takes it off.
    static void setOnStage(int view, bool on);
    // Where the view is drawn, in device pixels. A rectangle that is no size (a side
    // below 0 or not a number) is refused and logged; the view keeps its old one.
    static void setViewPort(int view, const Rect& viewPort);
    static void loadURL(int view, const std::string& url);
    // Ends the view: it leaves the stage, and later calls on it are ignored.
    static void dispose(int view);

    static const std::vector<WebViewCall>& calls();
    // The views on the stage, bottom first.
    static std::vector<ShownWebView> shown();
    // Moves on with every change to what is shown.
    static std::uint64_t revision();
    // The topmost view on the stage whose viewport holds the device point, or 0.
    static int viewAt(double x, double y);
    // The part of an address that a panel shows: the address up to its query or
    // fragment, which may carry an access token.
    static std::string shownAddress(const std::string& url);
};

}  // namespace zolkavra::platform
