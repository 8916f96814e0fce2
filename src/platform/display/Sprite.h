/*
 * Pairs a container's children with one Graphics drawn for the container itself, whose bounds
 * serve as its content bounds.
 */
#pragma once
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace zolkavra::platform {

// A container with drawing of its own.
class Sprite : public DisplayObjectContainer {
public:
    // Calls touch() even when the caller only reads; drawing through a kept reference skips it.
    Graphics& graphics() {
        touch();
        return graphics_;
    }
    const Graphics& graphics() const { return graphics_; }
    // Leaves children out; Stage's hit test relies on that.
    Rect contentBounds() const override { return graphics_.bounds(); }
    bool buttonMode() const { return buttonMode_; }
    void setButtonMode(bool v) { buttonMode_ = v; }
    const char* kind() const override { return "Sprite"; }

private:
    Graphics graphics_;
    bool buttonMode_ = false;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace zolkavra::platform
