/*
 * Value types for colours, points, rectangles and 2D affine transforms, all computed inline and
 * without shared state. Transforms are built by the static makers, chained with operator*, and
 * then applied to points or rectangles or inverted to map back. A rectangle put through a
 * transform comes out as its axis-aligned bounding box, so the results can again be united and
 * intersected.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kb {

// A colour in 0..255 channels; alpha 255 is opaque.
struct Color {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color rgb(int r, int g, int b, int a = 255) {
        // Clamps instead of wrapping: 300 becomes 255 and -5 becomes 0.
        auto c = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
        return Color{c(r), c(g), c(b), c(a)};
    }
    bool operator==(const Color&) const = default;
};

struct Point {
    double x = 0, y = 0;
};

// An axis-aligned rectangle in canvas points.
struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    // All four edges count as inside, so a point on the border shared by two rectangles is in
    // both.
    bool contains(double px, double py) const {
        return px >= x && py >= y && px <= x + w && py <= y + h;
    }
    bool empty() const { return w <= 0 || h <= 0; }
    Rect united(const Rect& o) const {
        // An empty side is ignored, position included, so a union can start from a default Rect
        // without being stretched to the origin.
        if (empty()) return o;
        if (o.empty()) return *this;
        double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        double x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    Rect intersected(const Rect& o) const {
        double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        double x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        // Rectangles that only touch have no overlap; the zero size makes empty() true.
        if (x1 <= x0 || y1 <= y0) return Rect{x0, y0, 0, 0};
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
};

// A 2D affine transform: [a c tx; b d ty].
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translate(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return Affine{sx, 0, 0, sy, 0, 0}; }
    static Affine rotateDegrees(double deg) {
        double r = deg * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
        return Affine{cs, sn, -sn, cs, 0, 0};
    }
    // this ∘ o: apply o first, then this.
    Affine operator*(const Affine& o) const {
        // Order matters: translate(10, 0) * scale(2, 2) takes x = 3 to 16, the reverse takes it to
        // 26.
        return Affine{a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                      b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Point apply(double x, double y) const { return Point{a * x + c * y + tx, b * x + d * y + ty}; }
    // The inverse, or nullopt-like identity flag when the transform collapses (scale 0).
    bool invert(Affine& out) const {
        double det = a * d - b * c;
        // On failure `out` is left as it was, so callers must test the result before using it.
        if (std::fabs(det) < 1e-12) return false;
        double id = 1.0 / det;
        out = Affine{
            d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
        return true;
    }
    // Bounding box of a local rectangle after this transform.
    Rect mapRect(const Rect& r) const {
        Point p[4] = {apply(r.x, r.y), apply(r.x + r.w, r.y), apply(r.x, r.y + r.h),
                      apply(r.x + r.w, r.y + r.h)};
        // Rotation can make any corner the outermost, so all four are compared: a unit square
        // turned by 45 degrees gives a box about 1.41 wide.
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
};

}  // namespace kb
