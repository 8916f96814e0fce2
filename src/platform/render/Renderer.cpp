/*
 * Paints a display tree over a background into a bitmap it keeps, by way of a cairo surface laid
 * directly on the bitmap's pixels. render first asks needsRedraw, then has RendererPainter draw
 * the tree, and last records what the frame depended on: the root, the focus, and the bitmaps and
 * masks the painter met. The next call compares against that record. The dirty marks are cleared
 * only after painting.
 */
#include "platform/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/render/RendererPainter.h"
#include "platform/display/Stage.h"

namespace zolkavra::platform {

namespace {
void clearTree(DisplayObject& o) {
    o.clearDirty();
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(&o))
        for (auto& child : c->children()) clearTree(*child);
    // A mask outside the tree is watched apart; its marks are cleared with it.
    if (auto& m = o.mask(); m && m->root() != o.root() && m->root()->dirty()) {
        auto* top = const_cast<DisplayObject*>(m->root());
        clearTree(*top);
    }
}

// A bitmap or mask that no longer exists counts as a change, since the last picture still shows
// it.
bool dirtyWatched(const RendererPainter::Watched& w) {
    for (auto& [weak, version] : w.bitmaps) {
        auto b = weak.lock();
        if (!b || b->version() != version) return true;
    }
    for (auto& weak : w.masks) {
        auto m = weak.lock();
        if (!m || m->dirty()) return true;
    }
    return false;
}
}  // namespace

struct Renderer::State {
    BitmapDataPtr image;
    std::uint32_t background = 0xFF000000;
    RendererPainter::Watched watched;
    const DisplayObject* lastRoot = nullptr;
    // The address alone is not enough: a new object may lie where the freed root was, and the
    // expired pointer gives that away.
    std::weak_ptr<const DisplayObject> lastRootAlive;
    std::weak_ptr<DisplayObject> lastFocus;
    // Set by a new size or background, neither of which leaves a mark in the tree.
    bool fresh = true;
    std::uint64_t drawn = 0, skipped = 0;
};

Renderer::Renderer(int width, int height) : s_(std::make_unique<State>()) { resize(width, height); }
Renderer::~Renderer() = default;

int Renderer::width() const { return s_->image->width(); }
int Renderer::height() const { return s_->image->height(); }

void Renderer::resize(int width, int height) {
    // Sizes of zero or less become 1, so a window folded to nothing still has an image.
    s_->image = std::make_shared<BitmapData>(std::max(1, width), std::max(1, height), true, s_->background);
    s_->fresh = true;
}

void Renderer::setBackground(std::uint32_t argb) {
    if (argb == s_->background) return;
    s_->background = argb;
    s_->fresh = true;
}

const BitmapDataPtr& Renderer::image() const { return s_->image; }
std::uint64_t Renderer::framesDrawn() const { return s_->drawn; }
std::uint64_t Renderer::framesSkipped() const { return s_->skipped; }

bool Renderer::needsRedraw(const DisplayObject& root) const {
    if (s_->fresh || root.dirty() || &root != s_->lastRoot || s_->lastRootAlive.expired()) return true;
    if (auto* stage = root.stage(); stage && stage->focus() != s_->lastFocus.lock()) return true;
    return dirtyWatched(s_->watched);
}

bool Renderer::render(DisplayObject& root, bool force) {
    if (!force && !needsRedraw(root)) {
        ++s_->skipped;
        return false;
    }
    BitmapData& img = *s_->image;
    // Neither counter moves here and fresh stays set, so drawing starts once resize gives a usable
    // size.
    if (img.empty()) return false;  // a size beyond the bitmap limit was refused
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(img.data()),
                                                                   CAIRO_FORMAT_ARGB32, img.width(), img.height(),
                                                                   img.width() * 4);
    cairo_t* cr = cairo_create(surface);
    // SOURCE replaces the old pixels, alpha included. With OVER a translucent background would let
    // the last frame shine through.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    std::uint32_t bg = s_->background;
    cairo_set_source_rgba(cr, ((bg >> 16) & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0, (bg & 0xFF) / 255.0,
                          (bg >> 24) / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    RendererPainter painter(cr, img.width(), img.height(), {});
    // A hidden root still yields a frame of bare background, which counts as drawn.
    if (root.visible() && !root.isMask()) {
        ColorTransform ct = root.colorTransform();
        ct.alphaMultiplier *= root.alpha();
        painter.paint(root, root.matrix(), ct);
    }
    cairo_destroy(cr);
    // Cairo must have finished with the memory before others read the bitmap's pixels.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    img.touch();

    s_->watched = painter.watched();
    s_->lastRoot = &root;
    s_->lastRootAlive = root.weak_from_this();
    auto* stage = root.stage();
    s_->lastFocus = stage ? stage->focus() : nullptr;
    s_->fresh = false;
    clearTree(root);
    ++s_->drawn;
    return true;
}

}  // namespace zolkavra::platform
