#include "engine/damage.h"

#include <algorithm>
#include <cmath>

namespace kb {

namespace {

// What one more rectangle costs, in drawn pixels: its clear, a walk of the display tree and
// its own present. Measured on the busy screen: about as much as drawing a 48 × 48 patch.
constexpr long long kRectCostPixels = 48 * 48;
// More rectangles than this are drawn whole; a frame of that many changes is rarely small.
constexpr size_t kMostRects = 48;
// Drawing over half the canvas in pieces costs more than drawing it whole once.
constexpr double kLargestShare = 0.5;

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

long long overlap(const PixelRect& a, const PixelRect& b) {
    const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

// The pixels drawn more when `a` and `b` become their bounding rectangle (negative: fewer,
// as an overlap is no longer drawn twice).
long long growth(const PixelRect& a, const PixelRect& b) {
    return bounding(a, b).area() - a.area() - b.area() + overlap(a, b);
}

// Merges pairs while one touches or overlaps another or saves more than it costs; then, while
// there are too many, the pair that grows least.
void merge(std::vector<PixelRect>& rects) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size();) {
                if (overlap(rects[i], rects[j]) == 0 &&
                    growth(rects[i], rects[j]) > kRectCostPixels) {
                    ++j;
                    continue;
                }
                rects[i] = bounding(rects[i], rects[j]);
                rects[j] = rects.back();
                rects.pop_back();
                merged = true;
                // rects[i] grew: those after it are asked again.
                j = i + 1;
            }
    }
    while (rects.size() > kMostRects) {
        size_t bi = 0, bj = 1;
        long long best = growth(rects[0], rects[1]);
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (const long long g = growth(rects[i], rects[j]); g < best)
                    best = g, bi = i, bj = j;
        rects[bi] = bounding(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<long>(bj));
    }
}

}  // namespace

DamagePlan planDamage(const std::optional<std::vector<Rect>>& changed, int pixelW, int pixelH,
                      double canvasW, double canvasH) {
    DamagePlan plan;
    if (!changed || pixelW <= 0 || pixelH <= 0) return plan;
    const double sx = pixelW / canvasW, sy = pixelH / canvasH;
    std::vector<PixelRect> rects;
    rects.reserve(changed->size());
    for (const Rect& r : *changed) {
        if (r.empty()) continue;
        // Two pixels more on each side for the filtering of scaled pictures and edges.
        const double fx0 = std::floor(r.x * sx) - 2, fy0 = std::floor(r.y * sy) - 2;
        const double fx1 = std::ceil((r.x + r.w) * sx) + 2, fy1 = std::ceil((r.y + r.h) * sy) + 2;
        const int x0 = static_cast<int>(std::clamp(fx0, 0.0, double(pixelW)));
        const int y0 = static_cast<int>(std::clamp(fy0, 0.0, double(pixelH)));
        const int x1 = static_cast<int>(std::clamp(fx1, 0.0, double(pixelW)));
        const int y1 = static_cast<int>(std::clamp(fy1, 0.0, double(pixelH)));
        if (x1 > x0 && y1 > y0) rects.push_back(PixelRect{x0, y0, x1 - x0, y1 - y0});
    }
    merge(rects);
    long long drawn = 0;
    for (const PixelRect& r : rects) drawn += r.area();
    const double share = static_cast<double>(drawn) / (static_cast<double>(pixelW) * pixelH);
    if (share > kLargestShare) return plan;
    plan.whole = false;
    plan.rects = std::move(rects);
    plan.share = share;
    return plan;
}

}  // namespace kb
