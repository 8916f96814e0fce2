#pragma once
// A node of the display tree. Held by shared_ptr; a container owns its children and a
// child knows its parent weakly. Positions are in the parent's coordinates.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/ColorTransform.h"
#include "platform/display/Filters.h"
#include "platform/core/EventDispatcher.h"
#include "platform/core/Geometry.h"

namespace zolkavra::platform {

class DisplayObjectContainer;
class Stage;

class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    double x() const { return x_; }
    double y() const { return y_; }
    void setX(double v) { x_ = v; touch(); }
    void setY(double v) { y_ = v; touch(); }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    void setScaleX(double v) { scaleX_ = v; touch(); }
    void setScaleY(double v) { scaleY_ = v; touch(); }
    double rotation() const { return rotation_; }
    void setRotation(double deg);
    double alpha() const { return alpha_; }
    void setAlpha(double v) { alpha_ = v; touch(); }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; touch(); }
    bool mouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool v) { mouseEnabled_ = v; }
    const ColorTransform& colorTransform() const { return colorTransform_; }
    void setColorTransform(const ColorTransform& c) { colorTransform_ = c; touch(); }
    // A colour matrix drawn over the object and its children; none draws colours as they are.
    const std::optional<ColorMatrixFilter>& colorMatrix() const { return colorMatrix_; }
    void setColorMatrix(const std::optional<ColorMatrixFilter>& m) { colorMatrix_ = m; touch(); }
    // Glows drawn around (or inside) the object with its children, in order.
    const std::vector<GlowFilter>& glows() const { return glows_; }
    void setGlows(std::vector<GlowFilter> g) { glows_ = std::move(g); touch(); }
    BlendMode blendMode() const { return blendMode_; }
    void setBlendMode(BlendMode m) { blendMode_ = m; touch(); }
    // Shows only what lies under the mask's drawn shapes (taken where the mask stands:
    // in its own tree, or beside this object when it has no parent). An object that masks
    // is not drawn itself. Null removes the mask.
    void setMask(const std::shared_ptr<DisplayObject>& m);
    const std::shared_ptr<DisplayObject>& mask() const { return mask_; }
    bool isMask() const { return maskUses_ > 0; }

    // Displayed size: the bounds in the parent's coordinates. Setting it scales the object.
    double width() const;
    double height() const;
    virtual void setWidth(double w);
    virtual void setHeight(double h);

    // Bounds of this object and its children in the coordinates of `space`
    // (null: the stage's, or this tree's root when off stage).
    Rect getBounds(const DisplayObject* space) const;
    // Bounds of this object's own content, in its own coordinates, without children.
    virtual Rect contentBounds() const { return {}; }
    // Bounds of content and children in its own coordinates.
    virtual Rect localBounds() const { return contentBounds(); }

    Matrix matrix() const { return Matrix::fromTransform(x_, y_, scaleX_, scaleY_, rotation_); }
    // From this object's coordinates to the root of its tree (the stage when on stage).
    Matrix concatenatedMatrix() const;
    Point localToGlobal(Point p) const { return concatenatedMatrix().apply(p); }
    Point globalToLocal(Point p) const { return concatenatedMatrix().inverted().apply(p); }
    // A point in stage coordinates over this object's bounds (or, with shapeFlag, its drawn content).
    bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;

    std::shared_ptr<DisplayObjectContainer> parent() const { return parent_.lock(); }
    Stage* stage() const;
    // Topmost ancestor, this object itself when it has no parent.
    const DisplayObject* root() const;
    bool isOnStage() const { return stage() != nullptr; }

    // Dispatches on this object, then bubbling events up through its parents.
    bool dispatchEvent(Event& event) override;

    // Visible along the whole path to the root.
    bool isShown() const;

    // Set for every change that alters what is drawn; the renderer clears it.
    bool dirty() const { return dirty_; }
    void clearDirty() { dirty_ = false; }

    virtual const char* kind() const { return "DisplayObject"; }

protected:
    void touch();

private:
    friend class DisplayObjectContainer;
    std::string name_;
    double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true, mouseEnabled_ = true, dirty_ = true;
    ColorTransform colorTransform_;
    std::optional<ColorMatrixFilter> colorMatrix_;
    std::vector<GlowFilter> glows_;
    BlendMode blendMode_ = BlendMode::Normal;
    std::shared_ptr<DisplayObject> mask_;
    int maskUses_ = 0;
    std::weak_ptr<DisplayObjectContainer> parent_;
    static int instanceCount_;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

}  // namespace zolkavra::platform
