#pragma once
#include <vector>

#include "platform/display/DisplayObject.h"

namespace zolkavra::platform {

class DisplayObjectContainer : public DisplayObject {
public:
    ~DisplayObjectContainer() override;

    // Puts the child on top (taking it from its old parent first) and returns it.
    DisplayObjectPtr addChild(const DisplayObjectPtr& child);
    DisplayObjectPtr addChildAt(const DisplayObjectPtr& child, int index);
    // Returns the child, or null when it is not a child of this container.
    DisplayObjectPtr removeChild(const DisplayObjectPtr& child);
    DisplayObjectPtr removeChild(DisplayObject* child);
    DisplayObjectPtr removeChildAt(int index);
    void removeChildren();

    int numChildren() const { return static_cast<int>(children_.size()); }
    DisplayObjectPtr getChildAt(int index) const;
    DisplayObjectPtr getChildByName(const std::string& name) const;
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(const DisplayObjectPtr& child, int index);
    void swapChildren(const DisplayObjectPtr& a, const DisplayObjectPtr& b);
    // This object or one of its descendants.
    bool contains(const DisplayObject* obj) const;
    const std::vector<DisplayObjectPtr>& children() const { return children_; }

    // Depth-first search by name through the descendants.
    DisplayObjectPtr findByName(const std::string& name) const;

    // The children take taps.
    bool mouseChildren() const { return mouseChildren_; }
    void setMouseChildren(bool v) { mouseChildren_ = v; }

    Rect localBounds() const override;
    const char* kind() const override { return "DisplayObjectContainer"; }

    template <class T>
    std::shared_ptr<T> getChild(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(getChildByName(name));
    }

private:
    void attach(const DisplayObjectPtr& child, int index);
    DisplayObjectPtr detachAt(int index);

    std::vector<DisplayObjectPtr> children_;
    bool mouseChildren_ = true;
};

using ContainerPtr = std::shared_ptr<DisplayObjectContainer>;

}  // namespace zolkavra::platform
