#pragma once
#include "platform/core/Event.h"

namespace zolkavra::platform {

// A swipe: offsets give the direction on each axis (-1, 0 or 1; -1 on x is to the left).
class GestureEvent : public Event {
public:
    static constexpr const char* GESTURE_SWIPE = "gestureSwipe";

    GestureEvent(std::string type, int offsetX, int offsetY)
        : Event(std::move(type), true), offsetX(offsetX), offsetY(offsetY) {}

    int offsetX, offsetY;
};

}  // namespace zolkavra::platform
