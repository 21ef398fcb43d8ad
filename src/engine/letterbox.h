#pragma once

namespace kb {

// Where the canvas sits in an output (a window, in pixels or in window units).
struct CanvasPlace {
    int x = 0, y = 0, w = 1, h = 1;
    bool contains(double px, double py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// The canvas at its own shape in an output of `outW` × `outH`: as large as fits, centred, the
// rest left to bars beside it or above and below it. Whole units, never less than one.
CanvasPlace letterbox(int outW, int outH, double canvasW, double canvasH);

}  // namespace kb
