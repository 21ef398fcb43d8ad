#pragma once

#include <optional>
#include <vector>

#include "engine/geometry.h"

namespace kb {

// A rectangle of output pixels (origin top left, inside the canvas's own pixels).
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    long long area() const { return static_cast<long long>(w) * h; }
    bool operator==(const PixelRect&) const = default;
};

// What a frame redraws: a few rectangles of the canvas's pixels, each cleared and drawn again
// clipped to itself, or (`whole`) the whole canvas.
struct DamagePlan {
    bool whole = true;
    std::vector<PixelRect> rects;
    // The drawn pixels over the canvas's pixels, 0..1 (1 when whole).
    double share = 1;
};

// The pixels to redraw for the changed areas `changed` (canvas points; nothing: the whole
// canvas may differ) on a canvas of `pixelW` × `pixelH` pixels that shows `canvasW` × `canvasH`
// points. Each area grows by two pixels on every side for the filtering of scaled pictures and
// edges. Rectangles that overlap are merged, and so are two whose common bounding rectangle
// costs less to draw than a rectangle of its own (a clear, a walk of the tree and a present
// each); the frame is drawn whole when what is left covers more than half the canvas or is
// still more than a few dozen rectangles.
DamagePlan planDamage(const std::optional<std::vector<Rect>>& changed, int pixelW, int pixelH,
                      double canvasW, double canvasH);

}  // namespace kb
