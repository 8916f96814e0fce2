/*
 * Records vector drawing as a list of commands and draws nothing itself. Fill and line calls only
 * set the current style; each shape or path call stores a copy of that style with its geometry, so
 * later style changes leave recorded commands alone. Recording a command or clearing raises the
 * version, while a style change by itself does not.
 */
#include "platform/display/Graphics.h"

#include <algorithm>

namespace zolkavra::platform {

// Fill and stroke are switched off with the list, but fillRun_ is not reset and counts on.
void Graphics::clear() {
    commands_.clear();
    filled_ = stroked_ = false;
    penX_ = penY_ = 0;
    ++version_;
}

void Graphics::beginFill(std::uint32_t rgb, double alpha) {
    // Only the low 24 bits are kept, so 0xFF336699 is stored as 0x336699; opacity comes from alpha
    // alone.
    fill_ = rgb & 0xFFFFFF;
    fillAlpha_ = alpha;
    filled_ = true;
    // Even the same colour starts a new run, which keeps the paths before and after this call
    // apart.
    ++fillRun_;
}

void Graphics::endFill() {
    filled_ = false;
    ++fillRun_;
}

void Graphics::lineStyle(double thickness, std::uint32_t rgb, double alpha) {
    // A negative thickness, the default, switches strokes off, while 0 still counts as stroked
    // with a width of 0.
    stroked_ = thickness >= 0;
    lineWidth_ = std::max(thickness, 0.0);
    line_ = rgb & 0xFFFFFF;
    lineAlpha_ = alpha;
}

Graphics::Command Graphics::styled(Op op) const {
    Command c{op};
    c.fill = fill_;
    c.fillAlpha = fillAlpha_;
    c.filled = filled_;
    c.line = line_;
    c.lineAlpha = lineAlpha_;
    c.lineWidth = lineWidth_;
    c.stroked = stroked_;
    c.fillRun = fillRun_;
    return c;
}

void Graphics::drawRect(double x, double y, double w, double h) {
    auto c = styled(Op::Rect);
    c.x = x, c.y = y, c.w = w, c.h = h;
    commands_.push_back(c);
    ++version_;
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH) {
    auto c = styled(Op::RoundRect);
    c.x = x, c.y = y, c.w = w, c.h = h;
    // The ellipse sizes are diameters, hence the halving, and a negative ellipseH means the same
    // as ellipseW. Half of each side is the limit: a 100 x 20 box with ellipseW 30 gets min(15,
    // 50, 10) = 10.
    c.r = std::min({(ellipseH < 0 ? ellipseW : std::min(ellipseW, ellipseH)) / 2, w / 2, h / 2});
    commands_.push_back(c);
    ++version_;
}

void Graphics::drawCircle(double x, double y, double radius) { drawEllipse(x - radius, y - radius, 2 * radius, 2 * radius); }

void Graphics::drawEllipse(double x, double y, double w, double h) {
    auto c = styled(Op::Ellipse);
    c.x = x, c.y = y, c.w = w, c.h = h;
    commands_.push_back(c);
    ++version_;
}

void Graphics::moveTo(double x, double y) {
    auto c = styled(Op::MoveTo);
    c.x = penX_ = x, c.y = penY_ = y;
    commands_.push_back(c);
    ++version_;
}

void Graphics::lineTo(double x, double y) {
    auto c = styled(Op::LineTo);
    c.x = penX_ = x, c.y = penY_ = y;
    commands_.push_back(c);
    ++version_;
}

void Graphics::curveTo(double cx, double cy, double x, double y) {
    auto c = styled(Op::CurveTo);
    c.cx = cx, c.cy = cy, c.x = penX_ = x, c.y = penY_ = y;
    commands_.push_back(c);
    ++version_;
}

Rect Graphics::bounds() const {
    Rect r;
    bool any = false;
    auto add = [&](double x, double y, double w, double h, double pad) {
        Rect q{x - pad, y - pad, w + 2 * pad, h + 2 * pad};
        // The first box replaces r instead of joining it, otherwise the default Rect would pull
        // the origin into the bounds of a shape drawn far from it.
        if (!any) {
            r = q;
            any = true;
        } else {
            double l = std::min(r.x, q.x), t = std::min(r.y, q.y);
            double rr = std::max(r.right(), q.right()), b = std::max(r.bottom(), q.bottom());
            r = {l, t, rr - l, b - t};
        }
    };
    for (auto& c : commands_) {
        // A stroke is centred on the outline, so half its width lies outside.
        double pad = c.stroked ? c.lineWidth / 2 : 0;
        switch (c.op) {
            case Op::Rect:
            case Op::RoundRect:
            case Op::Ellipse: add(c.x, c.y, c.w, c.h, pad); break;
            // A quadratic curve stays inside the triangle of its start, control and end points, so
            // taking in the control point can give too large a box but not too small a one. From
            // 0,0 through 50,100 to 100,0 the box is 100 high, though the curve reaches only 50.
            case Op::CurveTo: add(c.cx, c.cy, 0, 0, pad); [[fallthrough]];
            case Op::MoveTo:
            case Op::LineTo: add(c.x, c.y, 0, 0, pad); break;
        }
    }
    return r;
}

}  // namespace zolkavra::platform
