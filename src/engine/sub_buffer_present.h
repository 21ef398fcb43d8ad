#pragma once

// Presenting part of the window. Where the window's OpenGL context can copy a rectangle of its
// back buffer to the screen (Mesa's copy-sub-buffer extension on X11, as software rendering
// has), the back buffer is never swapped while the window keeps its size: it always holds the
// last frame, so a small change is drawn straight into it, clipped, and only that rectangle
// goes to the screen. Elsewhere `create` gives nothing and frames are swapped as usual.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/damage.h"

struct SDL_Window;
struct SDL_Renderer;

namespace kb {

class SubBufferPresenter {
  public:
    // Nothing when the window's driver or context cannot copy part of its back buffer.
    static std::unique_ptr<SubBufferPresenter> create(SDL_Window* window, SDL_Renderer* renderer);
    ~SubBufferPresenter();
    SubBufferPresenter(const SubBufferPresenter&) = delete;
    SubBufferPresenter& operator=(const SubBufferPresenter&) = delete;

    // Called before a frame of `pixelW` × `pixelH` window pixels is drawn. On the first frame
    // and after a size change it swaps once, so the context gives its buffers the window's new
    // size (a copy from buffers of the old size is refused by the X server, or lands off
    // place); true then: the back buffer no longer holds the last frame and the frame must be
    // drawn whole. A refused swap counts as a refused copy (see `present`).
    bool beginFrame(int pixelW, int pixelH);
    // Sends what the renderer has queued to the back buffer and copies the rectangles (window
    // pixels, origin top left) of it to the screen, together: one wait for the server for all
    // of them. False when the X server refused any, or when the frame before was refused: the
    // caller then swaps this frame whole, and the next frame swaps at the window's size and
    // copies again. After `kRefusalsBeforeGivingUp` refusals with no copy between them the
    // presenter is `failed` and the caller swaps from now on.
    bool present(const std::vector<PixelRect>& rects);
    bool present(int x, int y, int w, int h) { return present({PixelRect{x, y, w, h}}); }
    static constexpr int kRefusalsBeforeGivingUp = 8;
    // The server went on refusing swaps or copies; the presenter does nothing more.
    bool failed() const { return failed_; }
    // Rectangles copied to the screen so far.
    uint64_t copies() const { return copies_; }

  private:
    struct Xlib;
    SubBufferPresenter() = default;
    std::unique_ptr<Xlib> x_;
    // Used only where the window can be X11 (the browser build has no presenter at all).
    [[maybe_unused]] SDL_Renderer* renderer_ = nullptr;
    int w_ = 0, h_ = 0;  // the window's pixels at the last swap
    bool failed_ = false;
    int refusedInARow_ = 0;  // refusals since the last copy that went through
    uint64_t copies_ = 0;
    void noteRefusal();
};

}  // namespace kb
