/*
 * Plain value types that place and measure things on a plane: a matrix carries points and
 * rectangles from one coordinate space to another, and its inverse brings them back. Matrices are
 * joined by after(), whose argument acts on a point first. A rectangle without width or height
 * counts as empty, and joining and mapping treat it apart.
 */
#pragma once
// Points, rectangles and 2D affine matrices of the display tree.
#include <algorithm>
#include <cmath>
#include <limits>

namespace zolkavra::platform {

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // The left and top edges count, the right and bottom do not: with x 0 and width 10, 0 is
    // inside and 10 is outside.
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    // Smallest rectangle holding both; an empty side is ignored.
    Rect united(const Rect& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        double r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
        return {l, t, r - l, b - t};
    }
    bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // This matrix applied after `first`.
    Matrix after(const Matrix& first) const {
        // Doubling after a move by 10 gives tx = 2 * 10 = 20, since the earlier shift is scaled
        // too.
        return {a * first.a + c * first.b,   b * first.a + d * first.b,
                a * first.c + c * first.d,   b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Matrix inverted() const {
        double det = a * d - b * c;
        // A matrix that flattens the plane has no inverse; the zero matrix returned here sends
        // every point to 0, 0.
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    // Turning tilts the sides, so the result is the upright box round all four corners: 10 by 10
    // at 45 degrees becomes about 14.14 by 14.14.
    Rect apply(const Rect& r) const {
        if (r.isEmpty()) return {apply(Point{r.x, r.y}).x, apply(Point{r.x, r.y}).y, 0, 0};
        Point p[4] = {apply(Point{r.x, r.y}), apply(Point{r.right(), r.y}), apply(Point{r.x, r.bottom()}),
                      apply(Point{r.right(), r.bottom()})};
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) {
            l = std::min(l, q.x);
            t = std::min(t, q.y);
            rr = std::max(rr, q.x);
            bb = std::max(bb, q.y);
        }
        return {l, t, rr - l, bb - t};
    }
    // Scales first, then rotates, then moves, so x and y are not scaled.
    static Matrix fromTransform(double x, double y, double sx, double sy, double rotationDeg) {
        double r = rotationDeg * M_PI / 180.0;
        double cs = std::cos(r), sn = std::sin(r);
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
};

}  // namespace zolkavra::platform
