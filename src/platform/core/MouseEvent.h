#pragma once
#include "platform/core/Event.h"

namespace zolkavra::platform {

// Touch and mouse input; a tap is mouseDown, mouseUp, then click.
class MouseEvent : public Event {
public:
    static constexpr const char* MOUSE_DOWN = "mouseDown";
    static constexpr const char* MOUSE_UP = "mouseUp";
    static constexpr const char* MOUSE_MOVE = "mouseMove";
    static constexpr const char* CLICK = "click";
    static constexpr const char* MOUSE_WHEEL = "mouseWheel";
    static constexpr const char* ROLL_OVER = "rollOver";
    static constexpr const char* ROLL_OUT = "rollOut";
    // A pressed finger slid off an object: the innermost one left, bubbling.
    static constexpr const char* MOUSE_OUT = "mouseOut";

    // Roll-over and roll-out go to each object entered or left, without bubbling.
    MouseEvent(std::string type, double stageX, double stageY, double localX, double localY, int delta = 0,
               bool bubbles = true)
        : Event(std::move(type), bubbles), stageX(stageX), stageY(stageY), localX(localX), localY(localY),
          delta(delta) {}

    double stageX, stageY, localX, localY;
    int delta;  // wheel lines; positive scrolls up
};

}  // namespace zolkavra::platform
