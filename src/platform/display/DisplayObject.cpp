/*
 * Works out what a tree node cannot know from its own fields: climbing the weak parent links gives
 * its matrix to the root, its stage, whether it is shown and the path of a bubbling event. Sizes
 * come from the virtual localBounds, sent through the matrices. Changes to the picture end in
 * touch, which carries the dirty flag upward.
 */
#include "platform/display/DisplayObject.h"

#include <cmath>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"

namespace zolkavra::platform {

DisplayObject::DisplayObject() = default;
DisplayObject::~DisplayObject() {
    // The mask may outlive this object; once no object uses it, isMask() turns false again.
    if (mask_) --mask_->maskUses_;
}

void DisplayObject::setMask(const std::shared_ptr<DisplayObject>& m) {
    // An object masking itself would hold a shared_ptr to itself and never be freed.
    if (m.get() == this || m == mask_) return;
    if (mask_) {
        --mask_->maskUses_;
        // The old and the new mask are touched too: their use counts decide whether they are
        // drawn, and they may stand in another part of the tree.
        mask_->touch();
    }
    mask_ = m;
    if (mask_) {
        ++mask_->maskUses_;
        mask_->touch();
    }
    touch();
}

void DisplayObject::setRotation(double deg) {
    // Kept in -180..180 as the runtime does.
    deg = std::fmod(deg, 360.0);
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90, -190 becomes 170, and 540 becomes 180.
    if (deg > 180) deg -= 360;
    if (deg < -180) deg += 360;
    rotation_ = deg;
    touch();
}

void DisplayObject::touch() {
    dirty_ = true;
    // The renderer needs to know that something in the tree changed.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        // Stops early on the rule that a dirty parent already has dirty ancestors. Whoever clears
        // flags must keep that rule, or later changes stop here unseen.
        if (p->dirty_) break;
        p->dirty_ = true;
    }
}

double DisplayObject::width() const { return matrix().apply(localBounds()).width; }
double DisplayObject::height() const { return matrix().apply(localBounds()).height; }

void DisplayObject::setWidth(double w) {
    Rect r = localBounds();
    // With no extent there is nothing to divide by, so the scale stays. Otherwise the old scale is
    // replaced, not multiplied: local width 50 set to 100 gives scaleX 2.
    if (r.width <= 0) return;
    // Exact for unrotated objects, which is how the app sizes things.
    setScaleX(w / r.width);
}

void DisplayObject::setHeight(double h) {
    Rect r = localBounds();
    if (r.height <= 0) return;
    setScaleY(h / r.height);
}

Matrix DisplayObject::concatenatedMatrix() const {
    Matrix m = matrix();
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) m = p->matrix().after(m);
    return m;
}

Rect DisplayObject::getBounds(const DisplayObject* space) const {
    Matrix toGlobal = concatenatedMatrix();
    // Goes up to the root, then down into space through the inverse of its path; null leaves out
    // the second step.
    Matrix m = space ? space->concatenatedMatrix().inverted().after(toGlobal) : toGlobal;
    return m.apply(localBounds());
}

bool DisplayObject::hitTestPoint(double stageX, double stageY, bool) const {
    // Bounds test; designed shapes are rectangles or close to them.
    return getBounds(nullptr).contains(stageX, stageY);
}

Stage* DisplayObject::stage() const {
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(root()));
}

const DisplayObject* DisplayObject::root() const {
    const DisplayObject* o = this;
    while (auto p = o->parent_.lock()) o = p.get();
    return o;
}

// Looks only at the visible flags, so an object off stage or with alpha 0 can still count as
// shown.
bool DisplayObject::isShown() const {
    for (const DisplayObject* o = this; o;) {
        if (!o->visible_) return false;
        auto p = o->parent_.lock();
        o = p.get();
    }
    return true;
}

bool DisplayObject::dispatchEvent(Event& event) {
    event.setTarget(this);
    // Keep the path alive for the whole dispatch: a listener may remove objects.
    std::vector<std::shared_ptr<DisplayObject>> path;
    // The path is fixed before the first listener runs, so the event climbs the ancestors as they
    // were at the start, even if a listener moves the object.
    if (event.bubbles())
        for (auto p = parent_.lock(); p; p = p->parent_.lock()) path.push_back(p);
    // Locking the weak pointer gives null instead of throwing when no shared_ptr owns this object.
    auto self = weak_from_this().lock();
    notifyListeners(event);
    for (auto& p : path) {
        if (event.propagationStopped()) break;
        p->notifyListeners(event);
    }
    return !event.isDefaultPrevented();
}

}  // namespace zolkavra::platform
