#pragma once
// Stands a bitmap snapshot in for a display object until the object leaves the stage:
// the bitmap goes just below the object in its parent, the object is hidden. Snapshots
// are held by their objects weakly.
#include <memory>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"

namespace zolkavra {

class BitmapObject {
public:
    // The snapshot, or null when obj has no parent, nothing to draw or bounds beyond the
    // bitmap limit (platform::BitmapData::fits): then obj is left shown.
    static std::shared_ptr<platform::Bitmap> toBitmap(const platform::DisplayObjectPtr& obj);
    // The snapshot standing in for obj now, or null.
    static std::shared_ptr<platform::Bitmap> bitmapOf(const platform::DisplayObject* obj);

private:
    static void drop(const platform::DisplayObject* obj);
    static void onRemovedFromStage(platform::Event& e);
};

}  // namespace zolkavra
