#include "engine/letterbox.h"

#include <algorithm>
#include <cmath>

namespace kb {

CanvasPlace letterbox(int outW, int outH, double canvasW, double canvasH) {
    outW = std::max(1, outW), outH = std::max(1, outH);
    if (canvasW <= 0 || canvasH <= 0) return CanvasPlace{0, 0, outW, outH};
    const double k = std::min(outW / canvasW, outH / canvasH);
    CanvasPlace p;
    // The fitted axis takes the output's whole length; only the other one is rounded.
    p.w = std::clamp(static_cast<int>(std::lround(canvasW * k)), 1, outW);
    p.h = std::clamp(static_cast<int>(std::lround(canvasH * k)), 1, outH);
    p.x = (outW - p.w) / 2;
    p.y = (outH - p.h) / 2;
    return p;
}

}  // namespace kb
