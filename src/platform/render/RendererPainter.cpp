/*
 * Walks a display tree and draws text, bitmaps and vector shapes with cairo, passing a matrix and
 * a colour transform down from parent to child. paint decides how an object is drawn: plainly
 * through drawContent, perhaps under a mask's clip, or through paintFiltered, which draws it into
 * an image of its own, changes the pixels and lays the result on the target. drawContent calls
 * paint again for the children, so filtered objects may be nested. Matrices and coordinates are
 * tested before they reach cairo, and matrix_ repeats the matrix last set for those tests. The
 * bitmaps and outside masks met on the way are gathered in watched_.
 */
#include "platform/render/RendererPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "platform/text/TextLayoutImpl.h"

namespace zolkavra::platform {

namespace {
constexpr double KAPPA = 0.5522847498307936;  // cubic control distance of a quarter circle

bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.tx) &&
           std::isfinite(m.ty);
}

// A scale of 0.001 on both axes has determinant 1e-6 and passes; 1e-7 on both gives 1e-14 and
// fails. Given a matrix without an inverse, cairo puts the context into an error state and draws
// nothing more with it.
bool invertible(const Matrix& m) { return finite(m) && std::abs(m.a * m.d - m.b * m.c) > 1e-12; }

bool finite(const ColorTransform& ct) {
    return std::isfinite(ct.redMultiplier) && std::isfinite(ct.greenMultiplier) && std::isfinite(ct.blueMultiplier) &&
           std::isfinite(ct.alphaMultiplier) && std::isfinite(ct.redOffset) && std::isfinite(ct.greenOffset) &&
           std::isfinite(ct.blueOffset) && std::isfinite(ct.alphaOffset);
}

// Far beyond any screen and well inside cairo's 24.8 fixed-point coordinates. Cairo splits
// arcs and pens by their size on the device, so a shape much larger than this (a corner
// radius of 1e50, a scale of 1e40) would take it forever; such a shape is skipped.
constexpr double MAX_DEVICE = 1 << 22;

// Whether the box from (x0, y0) to (x1, y1), grown by pad, lands within reach through m.
bool reachable(const Matrix& m, double x0, double y0, double x1, double y1, double pad = 0) {
    // The padding is added in local units and so scales with the matrix. All four corners are
    // mapped because a turn or a skew can make any of them the outermost.
    x0 -= pad, y0 -= pad, x1 += pad, y1 += pad;
    for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
        Point d = m.apply(p);
        if (!(std::abs(d.x) <= MAX_DEVICE && std::abs(d.y) <= MAX_DEVICE)) return false;  // NaN fails too
    }
    return true;
}

bool reachable(const Matrix& m, const Graphics::Command& c) {
    return reachable(m, c.x, c.y, c.x + c.w, c.y + c.h, c.stroked ? c.lineWidth / 2 : 0);
}

// A NaN fails both comparisons and gives 0.
double clamp01(double v) { return v > 1 ? 1 : v > 0 ? v : 0; }

// Largest alpha the transform can give: nothing is drawn at 0.
double maxAlpha(const ColorTransform& ct) { return 255 * std::max(ct.alphaMultiplier, 0.0) + ct.alphaOffset; }

bool isPath(Graphics::Op op) { return op == Graphics::Op::MoveTo || op == Graphics::Op::LineTo || op == Graphics::Op::CurveTo; }

// Whether a run of path commands, drawn on from `pen`, lies within reach through m.
bool runReachable(const Matrix& m, const std::vector<Graphics::Command>& cmds, std::size_t begin, std::size_t end,
                  Point pen) {
    // A run that does not open with a move draws on from the pen.
    if (cmds[begin].op == Graphics::Op::MoveTo) pen = {cmds[begin].x, cmds[begin].y};
    double x0 = pen.x, y0 = pen.y, x1 = pen.x, y1 = pen.y, pad = 0;
    bool numbers = std::isfinite(pen.x) && std::isfinite(pen.y);
    auto add = [&](double x, double y) {
        numbers = numbers && std::isfinite(x) && std::isfinite(y);  // min and max would drop a NaN
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    // A curve stays within the triangle of its ends and its control point, so adding the control
    // point to the box covers it. The widest line of the run sets the padding for all of it.
    for (std::size_t k = begin; k < end; ++k) {
        const auto& c = cmds[k];
        add(c.x, c.y);
        if (c.op == Graphics::Op::CurveTo) add(c.cx, c.cy);
        if (c.stroked) pad = std::max(pad, c.lineWidth / 2);
    }
    return numbers && reachable(m, x0, y0, x1, y1, pad);
}

// Whether every figure a mask's graphics add to the clip lies within reach through m.
bool graphicsReachable(const Matrix& m, const Graphics& g) {
    for (const auto& c : g.commands()) {
        // Path points are tested one by one, whether filled or not. Rectangles and ellipses matter
        // only when filled and of some size, as only those reach the clip.
        bool ok = isPath(c.op) ? reachable(m, c.x, c.y, c.x, c.y) &&
                                     (c.op != Graphics::Op::CurveTo || reachable(m, c.cx, c.cy, c.cx, c.cy))
                               : !c.filled || !(c.w > 0 && c.h > 0) || reachable(m, c);
        if (!ok) return false;
    }
    return true;
}

void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is held to half the shorter side: a 100 by 20 box with radius 30 gets 10, which
    // makes its ends half circles. A radius of zero or less gives a plain rectangle.
    r = std::min({r, w / 2, h / 2});
    if (!(r > 0)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new sub-path cairo_arc would draw a line from the end of the figure before.
    // Between the four arcs that same joining line makes the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double x, double y, double w, double h) {
    // Four cubic quarters, starting at the right end. For a circle 100 wide the radius is 50 and
    // the control points lie about 27.6 from the axis.
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + KAPPA * ry, cx + KAPPA * rx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - KAPPA * rx, cy + ry, cx - rx, cy + KAPPA * ry, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - KAPPA * ry, cx - KAPPA * rx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + KAPPA * rx, cy - ry, cx + rx, cy - KAPPA * ry, cx + rx, cy);
    cairo_close_path(cr);
}

void shapePath(cairo_t* cr, const Graphics::Command& c) {
    switch (c.op) {
        case Graphics::Op::Rect: cairo_rectangle(cr, c.x, c.y, c.w, c.h); break;
        case Graphics::Op::RoundRect: roundRectPath(cr, c.x, c.y, c.w, c.h, c.r); break;
        case Graphics::Op::Ellipse: ellipsePath(cr, c.x, c.y, c.w, c.h); break;
        default: break;
    }
}

// A quadratic segment from the current point, as cairo's cubic.
void quadTo(cairo_t* cr, Point from, double cx, double cy, double x, double y) {
    // Each cubic control point lies two thirds of the way from an end to the quadratic one. From
    // (0,0) by (30,60) to (60,0) they are (20,40) and (40,40).
    cairo_curve_to(cr, from.x + 2.0 / 3 * (cx - from.x), from.y + 2.0 / 3 * (cy - from.y), x + 2.0 / 3 * (cx - x),
                   y + 2.0 / 3 * (cy - y), x, y);
}

// Segments of equal style are stroked as one path, which gives them proper joins and keeps
// translucent lines from doubling where they meet.
bool sameStroke(const Graphics::Command& a, const Graphics::Command& b) {
    return a.lineWidth == b.lineWidth && a.line == b.line && a.lineAlpha == b.lineAlpha;
}

cairo_matrix_t toCairo(const Matrix& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return cm;
}

// The object's alpha goes into the multiplier, so one transform carries both down the tree; the
// alpha offset is left as it is.
ColorTransform ownTransform(const DisplayObject& o) {
    ColorTransform own = o.colorTransform();
    own.alphaMultiplier *= o.alpha();
    return own;
}
}  // namespace

RendererPainter::RendererPainter(cairo_t* cr, int width, int height, Options options)
    : cr_(cr), width_(width), height_(height), options_(options) {}

// The result applies the child's transform c first and the parent's p to its outcome, with no
// clamping between. With a parent of 0.5 and +10 and a child of 2 and +20, the multiplier is 1 and
// the offset 0.5 * 20 + 10 = 20. A channel of 100 gives 120, as it does in two steps: 220, then
// 120.
ColorTransform RendererPainter::concat(const ColorTransform& p, const ColorTransform& c) {
    ColorTransform r;
    r.redMultiplier = p.redMultiplier * c.redMultiplier;
    r.greenMultiplier = p.greenMultiplier * c.greenMultiplier;
    r.blueMultiplier = p.blueMultiplier * c.blueMultiplier;
    r.alphaMultiplier = p.alphaMultiplier * c.alphaMultiplier;
    r.redOffset = p.redMultiplier * c.redOffset + p.redOffset;
    r.greenOffset = p.greenMultiplier * c.greenOffset + p.greenOffset;
    r.blueOffset = p.blueMultiplier * c.blueOffset + p.blueOffset;
    r.alphaOffset = p.alphaMultiplier * c.alphaOffset + p.alphaOffset;
    return r;
}

// Such a transform can be given to cairo as a plain paint alpha, which spares the pass over the
// pixels.
bool RendererPainter::alphaOnly(const ColorTransform& ct) {
    return ct.redMultiplier == 1 && ct.greenMultiplier == 1 && ct.blueMultiplier == 1 && ct.redOffset == 0 &&
           ct.greenOffset == 0 && ct.blueOffset == 0 && ct.alphaOffset == 0;
}

// The transform is defined on straight colours, so each pixel is unpremultiplied, changed and
// premultiplied again. The stride counts bytes, hence the step through a byte pointer.
void RendererPainter::transformPixels(std::uint32_t* px, int width, int height, int stride, const ColorTransform& ct) {
    auto ch = [](double v) { return static_cast<std::uint32_t>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5); };
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(px) + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = BitmapData::unpremultiply(row[x]);
            // An empty pixel can be passed over only while no alpha is added. With an offset of 50
            // it turns visible, its colour coming from the offsets.
            if (p == 0 && ct.alphaOffset <= 0) continue;
            std::uint32_t a = ch((p >> 24) * ct.alphaMultiplier + ct.alphaOffset);
            std::uint32_t r = ch(((p >> 16) & 0xFF) * ct.redMultiplier + ct.redOffset);
            std::uint32_t g = ch(((p >> 8) & 0xFF) * ct.greenMultiplier + ct.greenOffset);
            std::uint32_t b = ch((p & 0xFF) * ct.blueMultiplier + ct.blueOffset);
            row[x] = BitmapData::premultiply((a << 24) | (r << 16) | (g << 8) | b);
        }
    }
}

// On success matrix_ and cairo's matrix change together; on failure both keep their old values and
// the caller must not draw.
bool RendererPainter::setMatrix(const Matrix& m) {
    if (!invertible(m)) return false;
    matrix_ = m;
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr_, &cm);
    return true;
}

// Offsets are on the 0 to 255 scale while cairo wants 0 to 1. A red of 200 with multiplier 0.5 and
// offset 20 becomes 120 / 255, about 0.47. The given alpha is clamped before the transform and the
// result after it.
void RendererPainter::setColor(std::uint32_t rgb, double alpha, const ColorTransform& ct) {
    double r = clamp01((((rgb >> 16) & 0xFF) * ct.redMultiplier + ct.redOffset) / 255);
    double g = clamp01((((rgb >> 8) & 0xFF) * ct.greenMultiplier + ct.greenOffset) / 255);
    double b = clamp01(((rgb & 0xFF) * ct.blueMultiplier + ct.blueOffset) / 255);
    double a = clamp01((clamp01(alpha) * 255 * ct.alphaMultiplier + ct.alphaOffset) / 255);
    cairo_set_source_rgba(cr_, r, g, b, a);
}

// The box is in device pixels. One that only touches an edge is outside, and so is one with a NaN.
bool RendererPainter::visibleOnDevice(const Rect& r) const {
    return r.right() > 0 && r.bottom() > 0 && r.x < width_ && r.y < height_;
}

void RendererPainter::paint(const DisplayObject& obj, const Matrix& m, const ColorTransform& ct, bool ownBlend) {
    // An object placed, scaled, turned or faded by something that is not a number is left out.
    if (!invertible(m) || !finite(ct) || maxAlpha(ct) <= 0) return;
    if (filtered(obj, ownBlend)) {
        paintFiltered(obj, m, ct, ownBlend);
        return;
    }
    // The save and restore keep the clip to this object and its children. The restore also takes
    // back cairo's matrix but not matrix_, so each drawing step calls setMatrix for itself first.
    bool masked = obj.mask() != nullptr;
    if (masked) {
        cairo_save(cr_);
        clipToMask(obj, m);
    }
    drawContent(obj, m, ct);
    if (masked) cairo_restore(cr_);
}

void RendererPainter::drawContent(const DisplayObject& obj, const Matrix& m, const ColorTransform& ct) {
    // The object's own content comes before its children, which therefore lie over it.
    if (auto* tf = dynamic_cast<const TextField*>(&obj)) {
        drawText(*tf, m, ct);
    } else if (auto* bm = dynamic_cast<const Bitmap*>(&obj)) {
        if (setMatrix(m)) drawBitmap(*bm, ct);
    } else if (auto* sh = dynamic_cast<const Shape*>(&obj)) {
        if (!sh->graphics().empty() && setMatrix(m)) drawGraphics(sh->graphics(), ct);
    } else if (auto* sp = dynamic_cast<const Sprite*>(&obj)) {
        if (!sp->graphics().empty() && setMatrix(m)) drawGraphics(sp->graphics(), ct);
    }

    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&obj)) {
        for (const auto& child : c->children()) {
            // An object serving as a mask shapes the clip of another and is not drawn for itself.
            if (!child->visible() || child->isMask()) continue;
            ColorTransform cct = concat(ct, ownTransform(*child));
            // A child that cannot reach any alpha is dropped here with all that is below it.
            if (!finite(cct) || maxAlpha(cct) <= 0) continue;
            // The child's matrix acts first and the parent's on the result.
            paint(*child, m.after(child->matrix()), cct);
        }
    }
}

// An image of its own costs memory and time, so settings that change nothing, such as a glow
// without strength or an identity matrix, do not call for one. Without ownBlend the screen blend
// is ignored.
bool RendererPainter::filtered(const DisplayObject& obj, bool ownBlend) const {
    if (ownBlend && obj.blendMode() == BlendMode::Screen) return true;
    if (auto& cm = obj.colorMatrix(); cm && !FilterPixels::sanitized(*cm).isIdentity()) return true;
    return std::any_of(obj.glows().begin(), obj.glows().end(), [](const GlowFilter& g) { return FilterPixels::visible(g); });
}

void RendererPainter::paintFiltered(const DisplayObject& obj, const Matrix& m, const ColorTransform& ct, bool ownBlend) {
    // Room for the halos: each outer glow grows the shape the next one sees, and an inner
    // glow must see where the shape goes on beyond what is drawn, or it would take the
    // edge of the picture for the shape's edge.
    int padX = 0, padY = 0;
    // The reaches add up: two glows of 6 and 10 pixels need 16 on each side.
    for (const auto& g : obj.glows())
        if (FilterPixels::visible(g)) padX += FilterPixels::reachX(g), padY += FilterPixels::reachY(g);

    bool masked = obj.mask() != nullptr;
    cairo_save(cr_);
    // The clip is set on the target before the object is drawn apart, so the mask cuts the
    // finished picture, halos included, and the glow does not follow the mask's edge.
    if (masked) clipToMask(obj, m);

    // The image covers the object's device bounds (a little more for strokes and hairlines),
    // grown by the halos, and only as far as a halo could still reach what is drawn.
    cairo_identity_matrix(cr_);
    // Kept equal to the identity just given to cairo. cairo_clip_extents answers in user units,
    // which are device pixels only under that matrix.
    matrix_ = {};
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    if (!(cx1 > cx0 && cy1 > cy0)) {
        cairo_restore(cr_);
        return;
    }
    constexpr double EDGE = 2;
    Rect b = m.apply(obj.localBounds());
    // With a clip from 0 to 800, a padding of 16 and an object from 100 to 200, the clip gives -16
    // to 816 and the object 82 to 218, so the image is 136 pixels wide. Bounds that are not
    // numbers leave the clip's range alone.
    double x0 = cx0 - padX, y0 = cy0 - padY, x1 = cx1 + padX, y1 = cy1 + padY;
    if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height)) {
        x0 = std::max(x0, b.x - EDGE - padX), y0 = std::max(y0, b.y - EDGE - padY);
        x1 = std::min(x1, b.right() + EDGE + padX), y1 = std::min(y1, b.bottom() + EDGE + padY);
    }
    // Rounded outward to whole pixels, so the image is laid down on the device's pixel grid and is
    // not resampled.
    x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
    const double gw = x1 - x0, gh = y1 - y0;
    // Nothing to see (empty or out of sight), or too large to take apart: drawn straight.
    if (!(gw > 0 && gh > 0)) {
        cairo_restore(cr_);
        return;
    }
    // Compared as doubles, before the sides are turned into int. Drawn this way the object keeps
    // its colour transform but goes without its glows, colour matrix and blend.
    if (gw * gh > static_cast<double>(BitmapData::MAX_PIXELS)) {
        drawContent(obj, m, ct);
        cairo_restore(cr_);
        return;
    }

    const int w = static_cast<int>(gw), h = static_cast<int>(gh);
    cairo_surface_t* group = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // On failure cairo returns a surface in an error state instead of null; it is destroyed all
    // the same and the object stays out of the frame.
    if (cairo_surface_status(group) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(group);
        cairo_restore(cr_);
        return;
    }
    {
        // The object's own colour transform and alpha act on the finished image, not on each part.
        cairo_t* outer = cr_;
        int outerW = width_, outerH = height_;
        cr_ = cairo_create(group);
        width_ = w, height_ = h;
        // The extra shift puts device point (x0, y0) at the image's corner. The empty transform
        // leaves the content in its own colours, since ct is applied afterwards.
        drawContent(obj, Matrix{1, 0, 0, 1, -x0, -y0}.after(m), {});
        cairo_destroy(cr_);
        cr_ = outer, width_ = outerW, height_ = outerH;
    }
    // Cairo must be flushed before its pixels are touched directly and told by the mark below that
    // they have changed.
    cairo_surface_flush(group);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(group));
    const int stride = cairo_image_surface_get_stride(group);
    // The glows run in order, each on the outcome of the one before, and the colour matrix comes
    // last and so recolours the halos too. Filtered children have finished with scratch_ by now,
    // which lets all levels share it.
    for (const auto& g : obj.glows()) FilterPixels::glow(px, w, h, stride, g, scratch_);
    if (auto& cm = obj.colorMatrix()) FilterPixels::colorMatrix(px, w, h, stride, *cm);
    const bool fade = alphaOnly(ct);
    if (!fade) transformPixels(px, w, h, stride, ct);
    cairo_surface_mark_dirty(group);

    cairo_identity_matrix(cr_);
    // The offset puts the image back where the shift above took it from.
    cairo_set_source_surface(cr_, group, x0, y0);
    cairo_set_operator(cr_, ownBlend && obj.blendMode() == BlendMode::Screen ? CAIRO_OPERATOR_SCREEN : CAIRO_OPERATOR_OVER);
    if (fade && ct.alphaMultiplier < 1) cairo_paint_with_alpha(cr_, clamp01(ct.alphaMultiplier));
    else cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(group);
}

void RendererPainter::strokeWith(double width, std::uint32_t rgb, double alpha, const ColorTransform& ct) {
    if (width <= 0) {
        // A hairline: one device pixel whatever the scale.
        cairo_matrix_t cm;
        cairo_get_matrix(cr_, &cm);
        // The root of the determinant is the mean scale. At four times on both axes it is 4 and
        // the width 0.25, one pixel on the device; at uneven scales the line is one pixel only on
        // average.
        double det = std::abs(cm.xx * cm.yy - cm.xy * cm.yx);
        width = det > 0 ? 1 / std::sqrt(det) : 1;
    }
    setColor(rgb, alpha, ct);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

// Draws a single rectangle, rounded rectangle or ellipse, its line over its fill. The fill
// preserves the path for the stroke, and the last call clears it when there is no stroke to use it
// up.
void RendererPainter::fillAndStroke(const Graphics& g, std::size_t i, const ColorTransform& ct) {
    const auto& c = g.commands()[i];
    if (!(c.w > 0 && c.h > 0) || !reachable(matrix_, c)) return;
    cairo_new_path(cr_);
    shapePath(cr_, c);
    if (c.filled) {
        setColor(c.fill, c.fillAlpha, ct);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr_);
    }
    if (c.stroked) strokeWith(c.lineWidth, c.line, c.lineAlpha, ct);
    cairo_new_path(cr_);
}

// Goes through the commands in order. Closed figures are drawn one at a time; path commands are
// gathered into runs of the same fillRun, and each run is walked twice, first for its fill and
// then for its lines.
void RendererPainter::drawGraphics(const Graphics& g, const ColorTransform& ct) {
    const auto& cmds = g.commands();
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // Where the next segment starts. It begins at the origin, and the closed figures do not move
    // it.
    Point pen{0, 0};
    for (std::size_t i = 0; i < cmds.size();) {
        if (!isPath(cmds[i].op)) {
            fillAndStroke(g, i, ct);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < cmds.size() && isPath(cmds[end].op) && cmds[end].fillRun == cmds[i].fillRun) ++end;
        if (!runReachable(matrix_, cmds, i, end, pen)) {
            // A run out of reach still moves the pen, or the next run without an opening move
            // would start in the wrong place.
            pen = {cmds[end - 1].x, cmds[end - 1].y};
            i = end;
            continue;
        }

        // The run's fill: every figure of it in one even-odd path, closed.
        if (cmds[i].filled) {
            cairo_new_path(cr_);
            // A copy, because the second walk needs the pen as it was at the start of the run.
            Point p = pen;
            for (std::size_t k = i; k < end; ++k) {
                const auto& c = cmds[k];
                if (c.op == Graphics::Op::MoveTo) {
                    cairo_move_to(cr_, c.x, c.y);
                } else {
                    // Only a run that opens without a move needs this: its first segment starts
                    // where the pen was left.
                    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, p.x, p.y);
                    if (c.op == Graphics::Op::LineTo) cairo_line_to(cr_, c.x, c.y);
                    else quadTo(cr_, p, c.cx, c.cy, c.x, c.y);
                }
                p = {c.x, c.y};
            }
            // The first command's fill stands for the run.
            setColor(cmds[i].fill, cmds[i].fillAlpha, ct);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr_);
        }

        // Its lines, each segment in the line style it was drawn with.
        const Graphics::Command* style = nullptr;
        // Strokes what has gathered in the current style; with no style it only empties the path.
        auto flush = [&] {
            if (style) strokeWith(style->lineWidth, style->line, style->lineAlpha, ct);
            style = nullptr;
            cairo_new_path(cr_);
        };
        cairo_new_path(cr_);
        for (std::size_t k = i; k < end; ++k) {
            const auto& c = cmds[k];
            if (c.op == Graphics::Op::MoveTo) {
                // While a stroke is being gathered, a move opens another sub-path in it. Otherwise
                // it only moves the pen, and the next stroked segment starts from there.
                if (style) cairo_move_to(cr_, c.x, c.y);
            } else if (!c.stroked) {
                flush();
            } else {
                // For two segments of style A and one of style B, the third flushes the first two
                // as one stroke, then begins a new path at the pen, the end of the second.
                if (style && !sameStroke(*style, c)) flush();
                if (!style) {
                    style = &c;
                    cairo_move_to(cr_, pen.x, pen.y);
                }
                if (c.op == Graphics::Op::LineTo) cairo_line_to(cr_, c.x, c.y);
                else quadTo(cr_, pen, c.cx, c.cy, c.x, c.y);
            }
            pen = {c.x, c.y};
        }
        // The last style has no following segment to flush it.
        flush();
        i = end;
    }
}

void RendererPainter::drawText(const TextField& tf, const Matrix& m, const ColorTransform& ct) {
    if (tf.textDrawnElsewhere()) return;
    bool caret = options_.drawCaret && tf.isInput() && tf.hasFocus();
    // An empty input field goes on when it has the focus, so that its caret shows.
    if (tf.text().empty() && !caret) return;
    Rect box{0, 0, tf.boxWidth(), tf.boxHeight()};
    // The box is tested before the layout is asked for, so a field out of sight costs no text
    // layout here.
    if (!(box.width > 0 && box.height > 0) || !reachable(m, 0, 0, box.width, box.height) ||
        !visibleOnDevice(m.apply(box)))
        return;
    const TextLayout& layout = tf.layout();
    const TextLayout::Impl& paragraphs = layout.impl();
    if (paragraphs.empty() || !setMatrix(m)) return;

    cairo_save(cr_);
    // Text within half a unit of the box is not clipped.
    bool overflows = layout.textWidth() + 2 * TextField::GUTTER > box.width + 0.5 ||
                     layout.textHeight() + 2 * TextField::GUTTER > box.height + 0.5;
    bool general = !ct.isIdentity() && !(alphaOnly(ct) && !layout.coloredRuns());
    bool group = layout.coloredRuns() && !ct.isIdentity();
    if (overflows || group) {
        // The clip also bounds the surface that cairo_push_group takes, so grouped text needs no
        // more than the area of its box.
        cairo_rectangle(cr_, 0, 0, box.width, box.height);
        cairo_clip(cr_);
    }
    cairo_translate(cr_, TextField::GUTTER + layout.originX(), TextField::GUTTER);
    std::uint32_t color = tf.textColor();
    if (!tf.text().empty()) {
        if (!group) {
            // Text of one colour needs no image of its own: the transform goes straight into the
            // source colour.
            setColor(color, 1, ct);
            paragraphs.show(cr_);
        } else {
            // Runs of their own colours: drawn apart, then faded or recoloured as one.
            cairo_push_group(cr_);
            setColor(color, 1, {});
            paragraphs.show(cr_);
            cairo_pattern_t* pat = cairo_pop_group(cr_);
            if (general) {
                cairo_surface_t* s = nullptr;
                if (cairo_pattern_get_surface(pat, &s) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
                    cairo_surface_flush(s);
                    transformPixels(reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)),
                                    cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                                    cairo_image_surface_get_stride(s), ct);
                    cairo_surface_mark_dirty(s);
                }
                cairo_set_source(cr_, pat);
                cairo_paint(cr_);
            } else {
                cairo_set_source(cr_, pat);
                cairo_paint_with_alpha(cr_, clamp01(ct.alphaMultiplier));
            }
            cairo_pattern_destroy(pat);
        }
    }
    if (caret) {
        Rect c = tf.caretBounds();
        cairo_matrix_t cm;
        cairo_get_matrix(cr_, &cm);
        double det = std::abs(cm.xx * cm.yy - cm.xy * cm.yx);
        // One device pixel wide, worked out as for hairlines.
        double w = det > 0 ? 1 / std::sqrt(det) : 1;
        // The caret's bounds are in the field's coordinates, while the context has been moved to
        // the text's origin, so that shift is taken off again.
        cairo_rectangle(cr_, c.x - TextField::GUTTER - layout.originX(), c.y - TextField::GUTTER, w, c.height);
        setColor(color, 1, ct);
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
}

void RendererPainter::drawBitmap(const Bitmap& b, const ColorTransform& ct) {
    const auto& data = b.bitmapData();
    if (!data || data->empty()) return;
    // Noted before the reach test, so a later change of the bitmap asks for a redraw even if
    // nothing of it was drawn.
    watched_.bitmaps.emplace_back(std::weak_ptr<const BitmapData>(data), data->version());
    int w = data->width(), h = data->height();
    if (!reachable(matrix_, 0, 0, w, h)) return;

    std::vector<std::uint32_t> recoloured;
    // Cairo asks for a writable pointer, but the surface is only read as a source here.
    unsigned char* pixels = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(data->data()));
    bool fade = alphaOnly(ct);
    if (!fade) {
        // The transform works on a copy, since other objects may show the same bitmap. The copy
        // must outlive the surface built on it, which is why it is declared outside this block.
        recoloured.assign(data->data(), data->data() + static_cast<std::size_t>(w) * h);
        transformPixels(recoloured.data(), w, h, w * 4, ct);
        pixels = reinterpret_cast<unsigned char*>(recoloured.data());
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    bool smooth = b.smoothing() || options_.smoothAllBitmaps;
    cairo_pattern_set_filter(pat, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // When a smoothed picture is scaled, its edge pixels would mix with the transparent
    // surroundings; repeating the border prevents that. The clip below then stops the repeated
    // border at the picture's own size.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    cairo_rectangle(cr_, 0, 0, w, h);
    cairo_clip(cr_);
    cairo_set_source(cr_, pat);
    if (fade && ct.alphaMultiplier < 1) cairo_paint_with_alpha(cr_, clamp01(ct.alphaMultiplier));
    else cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(s);
}

// Finds the matrix from the mask's coordinates to the device, puts the outline of the mask and its
// children in one path and clips to it. The caller holds the cairo_save that ends the clip.
void RendererPainter::clipToMask(const DisplayObject& obj, const Matrix& m) {
    const DisplayObject& mask = *obj.mask();
    Matrix km;
    if (mask.root() == obj.root()) {
        // Mask coordinates go to the root, back into the object's own and then through m. With the
        // object at x = 10, the mask at 30 and m a shift of 10, the mask's 0 becomes 30, 20 and
        // 30. Going through m keeps this right inside a filter's shifted image.
        km = m.after(obj.concatenatedMatrix().inverted().after(mask.concatenatedMatrix()));
    } else {
        // A mask outside the tree stands beside the object, in its parent's coordinates.
        km = m.after(obj.matrix().inverted()).after(mask.matrix());
        watched_.masks.push_back(mask.root()->weak_from_this());
    }
    cairo_new_path(cr_);
    addMaskPath(mask, km);
    // The path's points were turned into device units as they were added, so changing the matrix
    // does not move them. A path left empty clips everything away, so a mask without a figure
    // hides the object.
    cairo_identity_matrix(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

// Adds filled figures to the current path without starting a new one, so that the whole mask tree
// forms one outline. A matrix without an inverse leaves out this mask and its children.
void RendererPainter::addMaskPath(const DisplayObject& mask, const Matrix& m) {
    if (!setMatrix(m)) return;
    const Graphics* g = nullptr;
    if (auto* sh = dynamic_cast<const Shape*>(&mask)) g = &sh->graphics();
    else if (auto* sp = dynamic_cast<const Sprite*>(&mask)) g = &sp->graphics();
    // A mask shape beyond reach leaves its whole figure out, as drawing does.
    if (g && !graphicsReachable(m, *g)) g = nullptr;
    if (g) {
        Point p{0, 0};
        bool open = false;
        std::uint32_t run = 0;
        for (const auto& c : g->commands()) {
            if (!isPath(c.op)) {
                if (c.filled && c.w > 0 && c.h > 0) shapePath(cr_, c);
                continue;
            }
            // A new fill run ends the figure before it, even without a move between them.
            if (open && c.fillRun != run) {
                cairo_close_path(cr_);
                open = false;
            }
            run = c.fillRun;
            // A move or an unfilled segment also ends the figure. After a move to (10,10) and
            // filled lines to (50,10) and (50,50), the next move closes the triangle back to
            // (10,10).
            if (c.op == Graphics::Op::MoveTo || !c.filled) {
                if (open) cairo_close_path(cr_);
                open = false;
                if (c.op == Graphics::Op::MoveTo) {
                    p = {c.x, c.y};
                    continue;
                }
            }
            // Lines without a fill add nothing to the mask and only move the point on.
            if (!c.filled) {
                p = {c.x, c.y};
                continue;
            }
            // The figure is opened at its first filled segment, so a move with nothing after it
            // leaves no trace in the path.
            if (!open) cairo_move_to(cr_, p.x, p.y);
            open = true;
            if (c.op == Graphics::Op::LineTo) cairo_line_to(cr_, c.x, c.y);
            else quadTo(cr_, p, c.cx, c.cy, c.x, c.y);
            p = {c.x, c.y};
        }
        if (open) cairo_close_path(cr_);
    } else if (auto* tf = dynamic_cast<const TextField*>(&mask)) {
        // A text field masks with its whole box, not with the shapes of its letters.
        if (reachable(m, 0, 0, tf->boxWidth(), tf->boxHeight())) cairo_rectangle(cr_, 0, 0, tf->boxWidth(), tf->boxHeight());
    } else if (auto* bm = dynamic_cast<const Bitmap*>(&mask)) {
        // A bitmap masks with its rectangle; the transparency of its pixels plays no part.
        Rect r = bm->contentBounds();
        if (!r.isEmpty() && reachable(m, r.x, r.y, r.right(), r.bottom())) cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&mask))
        for (const auto& child : c->children()) addMaskPath(*child, m.after(child->matrix()));
}

}  // namespace zolkavra::platform
