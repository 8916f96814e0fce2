#pragma once
// Draws display objects onto a cairo context (inside the platform only): the work shared
// by the screen renderer and BitmapData::draw. Colour transforms are carried down the
// tree and applied to each drawn colour, as the runtime does, so a faded container fades
// each of its children.
//
// An object with filters (a colour matrix, glows, the screen blend) is drawn apart, with
// its children, into an image of its device bounds grown by the glows' reach; its glows,
// then its colour matrix, then its colour transform and alpha act on that image as a
// whole, and the image is composited over what lies below (with SCREEN for the screen
// blend), under the object's mask. Blurs are in device pixels: a glow keeps its size
// whatever the object's scale. Objects without filters are drawn straight.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/BitmapData.h"
#include "platform/render/FilterPixels.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/DisplayObject.h"
#include "platform/core/Geometry.h"

namespace zolkavra::platform {

class Graphics;
class TextField;
class Bitmap;

class RendererPainter {
public:
    struct Options {
        bool smoothAllBitmaps = false;
        bool drawCaret = true;
    };

    RendererPainter(cairo_t* cr, int width, int height, Options options);

    // Draws `obj` through device matrix `m` with the colour transform `ct`: its content,
    // then its shown children. The object itself is drawn even when hidden. Without
    // `ownBlend` its own blend mode is left out (its glows and colour matrix still apply).
    void paint(const DisplayObject& obj, const Matrix& m, const ColorTransform& ct, bool ownBlend = true);

    // What this painter drew that can change without touching the tree: bitmaps (by
    // version) and masks that stand outside the drawn tree.
    struct Watched {
        std::vector<std::pair<std::weak_ptr<const BitmapData>, std::uint64_t>> bitmaps;
        std::vector<std::weak_ptr<const DisplayObject>> masks;
    };
    const Watched& watched() const { return watched_; }

    // parent after child: the transform of a child inside a parent.
    static ColorTransform concat(const ColorTransform& parent, const ColorTransform& child);
    static bool alphaOnly(const ColorTransform& ct);
    // Applies a colour transform to premultiplied pixels in place.
    static void transformPixels(std::uint32_t* px, int width, int height, int stride, const ColorTransform& ct);

private:
    bool filtered(const DisplayObject& obj, bool ownBlend) const;
    void paintFiltered(const DisplayObject& obj, const Matrix& m, const ColorTransform& ct, bool ownBlend);
    void drawContent(const DisplayObject& obj, const Matrix& m, const ColorTransform& ct);
    bool setMatrix(const Matrix& m);
    void setColor(std::uint32_t rgb, double alpha, const ColorTransform& ct);
    void drawGraphics(const Graphics& g, const ColorTransform& ct);
    void fillAndStroke(const Graphics& g, std::size_t index, const ColorTransform& ct);
    void strokeWith(double width, std::uint32_t rgb, double alpha, const ColorTransform& ct);
    void drawText(const TextField& tf, const Matrix& m, const ColorTransform& ct);
    void drawBitmap(const Bitmap& b, const ColorTransform& ct);
    void clipToMask(const DisplayObject& obj, const Matrix& m);
    void addMaskPath(const DisplayObject& mask, const Matrix& m);
    bool visibleOnDevice(const Rect& deviceRect) const;

    cairo_t* cr_;
    int width_, height_;
    Options options_;
    Watched watched_;
    Matrix matrix_;  // the one last set on the context
    FilterPixels::Scratch scratch_;
};

}  // namespace zolkavra::platform
