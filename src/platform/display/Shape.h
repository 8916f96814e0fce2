#pragma once
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace zolkavra::platform {

// A drawn shape that takes no input of its own.
class Shape : public DisplayObject {
public:
    Graphics& graphics() {
        touch();
        return graphics_;
    }
    const Graphics& graphics() const { return graphics_; }
    Rect contentBounds() const override { return graphics_.bounds(); }
    const char* kind() const override { return "Shape"; }

private:
    Graphics graphics_;
};

}  // namespace zolkavra::platform
