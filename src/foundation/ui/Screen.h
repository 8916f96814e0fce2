#pragma once
// The design screen: every view is laid out in units of a 480 by 800 portrait screen.
// Screen knows how many device pixels a unit takes (zoom) and how large the screen is
// in units, docks objects to its edges, corners and centre lines, scales backgrounds
// to it, and passes the stage's swipes on.
#include <memory>
#include <string_view>

#include "platform/display/DisplayObject.h"
#include "platform/core/Signal.h"

namespace zolkavra {

class Screen {
public:
    static constexpr double DESIGN_WIDTH = 480;
    static constexpr double DESIGN_HEIGHT = 800;

    // Docks: each is tested for the words LEFT, RIGHT, TOP, BOTTOM, CENTER and MIDDLE.
    static constexpr const char* TOP = "TOP";
    static constexpr const char* TOP_LEFT = "TOP_LEFT";
    static constexpr const char* LEFT = "LEFT";
    static constexpr const char* BOTTOM_LEFT = "BOTTOM_LEFT";
    static constexpr const char* BOTTOM = "BOTTOM";
    static constexpr const char* BOTTOM_RIGHT = "BOTTOM_RIGHT";
    static constexpr const char* RIGHT = "RIGHT";
    static constexpr const char* TOP_RIGHT = "TOP_RIGHT";
    static constexpr const char* TOP_CENTER = "TOP_CENTER";
    static constexpr const char* BOTTOM_CENTER = "BOTTOM_CENTER";
    static constexpr const char* CENTER = "CENTER";
    static constexpr const char* MIDDLE = "MIDDLE";
    static constexpr const char* LEFT_MIDDLE = "LEFT_MIDDLE";
    static constexpr const char* RIGHT_MIDDLE = "RIGHT_MIDDLE";
    static constexpr const char* MIDDLE_CENTER = "MIDDLE_CENTER";

    // Stage to no scaling, top-left aligned, gestures on; works out the sizes from the
    // device screen. Once, after the device facts and Updater::init.
    static void setup();

    // Places obj by the dock (null or empty: TOP_LEFT). Offsets are insets from the
    // edges and signed shifts from the centre lines, in the parent's units.
    static void attach(platform::DisplayObject* obj, const char* dock = TOP_LEFT, double offsetX = 0,
                       double offsetY = 0);
    static void attach(platform::DisplayObject* obj, std::string_view dock, double offsetX = 0, double offsetY = 0);
    static void attach(const platform::DisplayObjectPtr& obj, const char* dock = TOP_LEFT, double offsetX = 0,
                       double offsetY = 0) {
        attach(obj.get(), dock, offsetX, offsetY);
    }
    static void attach(const platform::DisplayObjectPtr& obj, std::string_view dock, double offsetX = 0,
                       double offsetY = 0) {
        attach(obj.get(), dock, offsetX, offsetY);
    }

    // Scale obj, at its natural size, to the screen's width, height, or to cover it.
    static void fillWidth(platform::DisplayObject* obj, bool keepApectRatio = true);
    static void fillHeight(platform::DisplayObject* obj, bool keepApectRatio = true);
    static void fillBest(platform::DisplayObject* obj, bool keepApectRatio = true);
    static void fillWidth(const platform::DisplayObjectPtr& obj, bool keepApectRatio = true) {
        fillWidth(obj.get(), keepApectRatio);
    }
    static void fillHeight(const platform::DisplayObjectPtr& obj, bool keepApectRatio = true) {
        fillHeight(obj.get(), keepApectRatio);
    }
    static void fillBest(const platform::DisplayObjectPtr& obj, bool keepApectRatio = true) {
        fillBest(obj.get(), keepApectRatio);
    }

    // Leaves room for a banner of `size` units at the bottom.
    static void setBannerSize(double size = 0);

    static double zoom();          // device pixels per unit; 1 before setup
    static double screenWidth();   // units
    static double screenHeight();  // units
    static double statusBarHeight();
    // One dispatch per swipe on the stage: (offsetX, offsetY), -1 on x is to the left.
    static Signal<int, int>& onSwipe();

private:
    static void onStageSwipe(platform::Event& e);
};

}  // namespace zolkavra
