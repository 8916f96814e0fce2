#pragma once
// The app's one tutorial pointer: the bobbing arrow of the designed clip mcArrowFX (its
// tip at its origin, pointing down), shown on the layer "fx", which takes no input, so a
// tap goes to the control it points at. Showing a new arrow takes the old one away.
#include <memory>

#include "platform/display/DisplayObject.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class ArrowFX : public platform::Sprite {
    struct Key {};

public:
    // The tip at a stage point (device pixels), turned by rotation degrees.
    static void show(double stageX, double stageY, double rotation = 0);
    // Takes the arrow off the screen; nothing when none is shown.
    static void hide();
    static std::shared_ptr<ArrowFX> instance() { return instance_; }
    // Turns the arrow icon (the child "icon") of a next button the way the user's
    // language reads: right in English, left in Persian. The designed icon points right.
    static void pointReadingWay(const platform::DisplayObjectPtr& button);

    explicit ArrowFX(Key) {}

    const platform::MovieClipPtr& clip() const { return clip_; }
    const char* kind() const override { return "ArrowFX"; }

private:
    static inline std::shared_ptr<ArrowFX> instance_;
    platform::MovieClipPtr clip_;
};

}  // namespace zolkavra
