#pragma once
// Draws a display tree into an image of the device's size, the picture a window shows
// and a screenshot saves. A frame in which nothing changed is not drawn again: the tree's
// dirty marks, the versions of the bitmaps it shows, its masks and the stage's focus
// tell whether anything did.
#include <cstdint>
#include <memory>

#include "platform/render/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace zolkavra::platform {

class Renderer {
public:
    Renderer(int width, int height);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int width() const;
    int height() const;
    // Makes a new image of that size; the next frame is drawn in full. A size beyond the
    // bitmap limit (BitmapData::fits) leaves an empty image, and nothing is drawn.
    void resize(int width, int height);
    // What lies under the tree (ARGB, not premultiplied); opaque black by default.
    void setBackground(std::uint32_t argb);

    // Draws `root` with its tree (root in its own placement) when anything in it changed
    // since the last frame, or always with `force`. Returns whether it drew. Clears the
    // tree's dirty marks.
    bool render(DisplayObject& root, bool force = false);
    // Whether the next render of `root` would draw.
    bool needsRedraw(const DisplayObject& root) const;

    // The last frame drawn: premultiplied ARGB of width by height.
    const BitmapDataPtr& image() const;
    std::uint64_t framesDrawn() const;
    std::uint64_t framesSkipped() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace zolkavra::platform
