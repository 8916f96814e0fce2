/*
 * Turns the device's size into a screen measured in design units and places or scales objects
 * against it. Setup fills the shared state that the other functions read, so docking or filling
 * before it works with a width and height of 0. The banner size is subtracted from the height
 * afterwards, and later layout calls see the shorter screen. Swipes take a separate path, from the
 * stage's gesture event to the signal.
 */
#include "Screen.h"

#include <algorithm>
#include <string>

#include "foundation/timer/Updater.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/Log.h"
#include "platform/core/GestureEvent.h"
#include "platform/display/Stage.h"

namespace zolkavra {

namespace {

struct State {
    double zoom = 1;
    double width = 0;
    double height = 0;
    Signal<int, int> onSwipe;
};

State& state() {
    static State s;
    return s;
}

// The app root sits at the origin; the screen is measured from its y down.
constexpr double ROOT_Y = 0;

}  // namespace

void Screen::setup() {
    if (auto* stage = Updater::stage()) {
        stage->setScaleMode("noScale");
        stage->setAlign("TL");
        stage->setGesturesEnabled(true);
        stage->addEventListener(platform::GestureEvent::GESTURE_SWIPE, fn(&Screen::onStageSwipe));
    } else {
        Log::error("[Screen::setup]", "no stage");
    }
    auto& s = state();
    const double w = Device::screenWidth();
    const double h = Device::screenHeight();
    // The smaller ratio lets the whole design area fit. A 1080 by 1920 device gives min(2.25, 2.4)
    // = 2.25, so the screen becomes 480 by about 853 units: one axis matches the design and the
    // other gets the spare room.
    s.zoom = std::min(w / DESIGN_WIDTH, h / DESIGN_HEIGHT);
    // A device that reports no size keeps the design screen rather than dividing by 0.
    if (!(s.zoom > 0)) s.zoom = 1;
    s.width = w / s.zoom;
    s.height = (h - ROOT_Y) / s.zoom;
    Log::debug("[Screen::setup]", s.width, s.height, s.zoom);
}

void Screen::onStageSwipe(platform::Event& e) {
    if (auto* g = e.as<platform::GestureEvent>()) state().onSwipe.dispatch(g->offsetX, g->offsetY);
}

void Screen::attach(platform::DisplayObject* obj, const char* dock, double offsetX, double offsetY) {
    // A null dock becomes empty text here, since a string_view must not be built from a null
    // pointer.
    attach(obj, std::string_view(dock ? dock : ""), offsetX, offsetY);
}

void Screen::attach(platform::DisplayObject* obj, std::string_view dock, double offsetX, double offsetY) {
    if (!obj) return;
    if (dock.empty()) dock = TOP_LEFT;
    const double W = screenWidth(), H = screenHeight();
    auto has = [&](std::string_view word) { return dock.find(word) != std::string_view::npos; };
    // In this order; a later word overrides an earlier one on the same axis.
    if (has("LEFT")) obj->setX(offsetX);
    // The object's own x is set, not its right edge: on a 480 wide screen an offset of 10 gives x
    // = 470. An axis that the dock does not name keeps its coordinate.
    if (has("RIGHT")) obj->setX(W - offsetX);
    if (has("TOP")) obj->setY(offsetY);
    if (has("BOTTOM")) obj->setY(H - offsetY);
    if (has("CENTER")) obj->setX(W / 2 + offsetX);
    if (has("MIDDLE")) obj->setY(H / 2 + offsetY);
}

void Screen::fillWidth(platform::DisplayObject* obj, bool keepApectRatio) {
    if (!obj || !(obj->width() > 0)) return;
    obj->setWidth(screenWidth());
    if (keepApectRatio) obj->setScaleY(obj->scaleX());
}

void Screen::fillHeight(platform::DisplayObject* obj, bool keepApectRatio) {
    if (!obj || !(obj->height() > 0)) return;
    const double s = screenHeight() / obj->height();
    obj->setScaleY(s);
    if (keepApectRatio) obj->setScaleX(s);
}

void Screen::fillBest(platform::DisplayObject* obj, bool keepApectRatio) {
    // An empty object has no scale that fills the screen.
    if (!obj || !(obj->width() > 0) || !(obj->height() > 0)) return;
    const double sx = screenWidth() / obj->width();
    const double sy = screenHeight() / obj->height();
    if (keepApectRatio) {
        // The larger scale covers both axes and lets the other one overflow. On a 480 by 800
        // screen a 240 by 200 object gets max(2, 4) = 4 and becomes 960 by 800.
        const double m = std::max(sx, sy);
        obj->setScaleX(m);
        obj->setScaleY(m);
    } else {
        obj->setScaleX(sx);
        obj->setScaleY(sy);
    }
}

void Screen::setBannerSize(double size) {
    auto& s = state();
    // Worked out from the device height rather than the current one, so repeated calls replace the
    // banner size instead of adding up. It needs the zoom from setup, and running setup again
    // drops the banner.
    s.height = (Device::screenHeight() - ROOT_Y) / s.zoom - size;
}

double Screen::zoom() { return state().zoom; }
double Screen::screenWidth() { return state().width; }
double Screen::screenHeight() { return state().height; }
double Screen::statusBarHeight() { return 0; }
Signal<int, int>& Screen::onSwipe() { return state().onSwipe; }

}  // namespace zolkavra
