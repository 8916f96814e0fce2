/*
 * Draws a display object into a bitmap, puts that bitmap at the object's place in the parent and
 * hides the object. A map shared by the static methods ties objects to their bitmaps: toBitmap
 * fills it, bitmapOf reads it, and drop takes an entry out and frees the pixels. A snapshot ends
 * with the object's removed-from-stage event or with a new toBitmap call for the same object,
 * which drops the old one first.
 */
#include "BitmapObject.h"

#include <cmath>
#include <map>

#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/display/DisplayObjectContainer.h"

namespace zolkavra {

using platform::Bitmap;
using platform::DisplayObject;

namespace {

constexpr std::size_t FIRST_SWEEP = 64;

struct State {
    // Keyed by the object's weak handle, which keeps the key from being reused.
    std::map<std::weak_ptr<const DisplayObject>, std::shared_ptr<Bitmap>, std::owner_less<>> snapshots;
    // Map size at which toBitmap next clears out the entries whose object is gone.
    std::size_t sweepAt = FIRST_SWEEP;
};

State& state() {
    static State s;
    return s;
}

// The pixels are disposed even while other code still holds the bitmap, so a pointer got from
// toBitmap or bitmapOf must not be drawn from after the drop.
void release(const std::shared_ptr<Bitmap>& bitmap) {
    if (!bitmap) return;
    if (auto data = bitmap->bitmapData()) data->dispose();
    if (auto parent = bitmap->parent()) parent->removeChild(bitmap.get());
}

}  // namespace

std::shared_ptr<Bitmap> BitmapObject::bitmapOf(const DisplayObject* obj) {
    if (!obj) return nullptr;
    auto& snapshots = state().snapshots;
    auto it = snapshots.find(obj->weak_from_this());
    return it == snapshots.end() ? nullptr : it->second;
}

// obj must not be null; both callers check first. The listener goes together with the entry, so
// repeated snapshots of one object do not pile up listeners. The object's visibility is left as it
// is.
void BitmapObject::drop(const DisplayObject* obj) {
    auto& snapshots = state().snapshots;
    auto it = snapshots.find(obj->weak_from_this());
    if (it == snapshots.end()) return;
    const_cast<DisplayObject*>(obj)->removeEventListener(platform::Event::REMOVED_FROM_STAGE,
                                                         fn(&BitmapObject::onRemovedFromStage));
    // A handle of its own, because erase destroys the map's one before release needs the bitmap.
    std::shared_ptr<Bitmap> bitmap = it->second;
    snapshots.erase(it);
    release(bitmap);
}

std::shared_ptr<Bitmap> BitmapObject::toBitmap(const platform::DisplayObjectPtr& obj) {
    if (!obj) return nullptr;
    auto parent = obj->parent();
    if (!parent) return nullptr;
    drop(obj.get());

    const platform::Rect bounds = obj->localBounds();
    // Rounded up so that a partly covered edge pixel still fits: a width of 20.3 gives 21.
    const double width = std::ceil(bounds.width), height = std::ceil(bounds.height);
    if (bounds.isEmpty() || !std::isfinite(bounds.x) || !std::isfinite(bounds.y) ||
        !platform::BitmapData::fits(width, height)) {
        // Nothing to stand in for it: the object shows itself.
        if (!bounds.isEmpty())
            Log::warning("[BitmapObject::toBitmap]", "its bounds do not fit a bitmap", obj->name(), width, height);
        // An earlier snapshot, dropped above, may have left the object hidden.
        obj->setVisible(true);
        return nullptr;
    }

    auto data = std::make_shared<platform::BitmapData>(static_cast<int>(width), static_cast<int>(height), true, 0);
    auto bitmap = std::make_shared<Bitmap>(data, true);
    // Inserting at the object's own index pushes the object up by one: from index 3, the bitmap
    // takes 3 and the object moves to 4.
    parent->addChildAt(bitmap, parent->getChildIndex(obj.get()));

    // The bounds' top-left corner lands on the bitmap's origin; the bitmap stands where
    // that corner stands, turned and scaled as the object is.
    const platform::Point corner = obj->matrix().apply(platform::Point{bounds.x, bounds.y});
    bitmap->setX(corner.x);
    bitmap->setY(corner.y);
    bitmap->setRotation(obj->rotation());
    bitmap->setScaleX(obj->scaleX());
    bitmap->setScaleY(obj->scaleY());
    // The shift brings the bounds' corner to pixel 0,0: with bounds.x at -10, content at -10 is
    // drawn at 0.
    data->draw(*obj, platform::Matrix{1, 0, 0, 1, -bounds.x, -bounds.y}, nullptr, true);

    State& st = state();
    st.snapshots[obj->weak_from_this()] = bitmap;
    if (st.snapshots.size() >= st.sweepAt) {
        std::erase_if(st.snapshots, [](const auto& e) { return e.first.expired(); });
        // The limit follows the live entries, so sweeps stay rare as the map grows: 50 left gives
        // 100, while 10 left keeps it at 64.
        st.sweepAt = std::max(FIRST_SWEEP, st.snapshots.size() * 2);
    }
    MemoryTracker::track(*bitmap, parent->name() + "::" + obj->name());

    obj->setVisible(false);
    obj->addEventListener(platform::Event::REMOVED_FROM_STAGE, fn(&BitmapObject::onRemovedFromStage));
    return bitmap;
}

void BitmapObject::onRemovedFromStage(platform::Event& e) {
    if (auto* obj = dynamic_cast<DisplayObject*>(e.currentTarget())) drop(obj);
}

}  // namespace zolkavra
