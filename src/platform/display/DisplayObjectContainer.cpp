/*
 * Keeps the ordered child list, where a higher index lies further on top, and the matching parent
 * links. New children come in through attach, which links first and then sends events; children
 * leave through detachAt, which sends events first and then unlinks. In both cases the events
 * start with the child still in the tree. Listeners may rearrange the tree meanwhile, so parents
 * and indexes are looked up again after them.
 */
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>
#include <functional>

#include "platform/display/Stage.h"

namespace zolkavra::platform {

namespace {
// Parents hear the event before their children. Each object gets an Event of its own, because
// dispatchEvent sets the target on it.
void dispatchToSubtree(DisplayObject& obj, const char* type) {
    Event e(type);
    obj.dispatchEvent(e);
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(&obj)) {
        auto kids = c->children();  // a listener may change the list
        for (auto& k : kids) dispatchToSubtree(*k, type);
    }
}
}  // namespace

DisplayObjectContainer::~DisplayObjectContainer() {
    for (auto& c : children_) c->parent_.reset();
}

DisplayObjectPtr DisplayObjectContainer::addChild(const DisplayObjectPtr& child) {
    // A child already here is taken out before it is put back, so the top index is one lower: with
    // three children it is 2, not 3.
    return addChildAt(child, numChildren() - (child && child->parent().get() == this ? 1 : 0));
}

DisplayObjectPtr DisplayObjectContainer::addChildAt(const DisplayObjectPtr& child, int index) {
    // The child is returned even when refused, so the return value does not show that it was
    // added.
    if (!child || child.get() == this) return child;
    if (auto* asContainer = dynamic_cast<DisplayObjectContainer*>(child.get()); asContainer && asContainer->contains(this))
        return child;  // would make a cycle
    if (auto old = child->parent()) {
        if (old.get() == this) {
            // Moving within the same container only reorders the list and sends no added or
            // removed events.
            setChildIndex(child, index);
            return child;
        }
        // This shortens the other container's list and runs its listeners, so the index is clamped
        // later, in attach.
        old->removeChild(child);
    }
    attach(child, index);
    return child;
}

void DisplayObjectContainer::attach(const DisplayObjectPtr& child, int index) {
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    // shared_from_this needs a shared_ptr that already owns this container, so children cannot be
    // added in a constructor; it would throw std::bad_weak_ptr.
    child->parent_ = std::static_pointer_cast<DisplayObjectContainer>(shared_from_this());
    child->touch();
    Event added(Event::ADDED, true);
    child->dispatchEvent(added);
    // A listener of ADDED may have taken the child away again; then it must not be told that it
    // reached the stage through this container.
    if (isOnStage() && child->parent().get() == this) dispatchToSubtree(*child, Event::ADDED_TO_STAGE);
}

DisplayObjectPtr DisplayObjectContainer::detachAt(int index) {
    if (index < 0 || index >= numChildren()) return nullptr;
    DisplayObjectPtr child = children_[index];
    Event removed(Event::REMOVED, true);
    // Sent while the child is still linked, so that the event can bubble through this container
    // and its ancestors.
    child->dispatchEvent(removed);
    if (isOnStage()) dispatchToSubtree(*child, Event::REMOVED_FROM_STAGE);
    // Listeners may have moved it already.
    int now = getChildIndex(child.get());
    // When a listener has already taken the child out, its parent link may belong to a new
    // container and must not be cleared.
    if (now >= 0) {
        children_.erase(children_.begin() + now);
        child->parent_.reset();
        // The child's link is gone, so the change has to be reported from the container.
        touch();
    }
    return child;
}

DisplayObjectPtr DisplayObjectContainer::removeChild(const DisplayObjectPtr& child) { return removeChild(child.get()); }

DisplayObjectPtr DisplayObjectContainer::removeChild(DisplayObject* child) {
    int i = getChildIndex(child);
    return i < 0 ? nullptr : detachAt(i);
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) { return detachAt(index); }

// Takes the last child each time, so no others shift, and goes on until the list is empty, which
// also removes children that listeners add meanwhile.
void DisplayObjectContainer::removeChildren() {
    while (numChildren() > 0) detachAt(numChildren() - 1);
}

DisplayObjectPtr DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index];
}

DisplayObjectPtr DisplayObjectContainer::getChildByName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

// Each child's descendants are searched before its next sibling, so a match deep inside the first
// child wins over a direct second child of the same name.
DisplayObjectPtr DisplayObjectContainer::findByName(const std::string& name) const {
    for (auto& c : children_) {
        if (c->name() == name) return c;
        if (auto* k = dynamic_cast<DisplayObjectContainer*>(c.get()))
            if (auto f = k->findByName(name)) return f;
    }
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

void DisplayObjectContainer::setChildIndex(const DisplayObjectPtr& child, int index) {
    int i = getChildIndex(child.get());
    if (i < 0) return;
    // The index counts in the list without the child: in a, b, c, moving a to 1 gives b, a, c.
    children_.erase(children_.begin() + i);
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    touch();
}

void DisplayObjectContainer::swapChildren(const DisplayObjectPtr& a, const DisplayObjectPtr& b) {
    int i = getChildIndex(a.get()), j = getChildIndex(b.get());
    if (i < 0 || j < 0) return;
    std::swap(children_[i], children_[j]);
    touch();
}

// Climbs from obj instead of searching downward, so the cost depends on depth, not on the number
// of descendants.
bool DisplayObjectContainer::contains(const DisplayObject* obj) const {
    for (const DisplayObject* o = obj; o;) {
        if (o == this) return true;
        auto p = o->parent();
        o = p.get();
    }
    return false;
}

Rect DisplayObjectContainer::localBounds() const {
    Rect r = contentBounds();
    // Each child's bounds pass through its own matrix into this object's coordinates. Children
    // that are not visible count too.
    for (auto& c : children_) r = r.united(c->matrix().apply(c->localBounds()));
    return r;
}

}  // namespace zolkavra::platform
