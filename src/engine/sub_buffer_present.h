#pragma once

// Presenting part of the window. Where the window's OpenGL context can copy a rectangle of its
// back buffer to the screen (Mesa's copy-sub-buffer extension on X11, as software rendering
// has), the back buffer is never swapped: it always holds the last frame, so a small change is
// drawn straight into it, clipped, and only that rectangle goes to the screen. Elsewhere
// `create` gives nothing and frames are swapped as usual.

#include <memory>

struct SDL_Window;
struct SDL_Renderer;

namespace kb {

class SubBufferPresenter {
  public:
    // Nothing when the window's driver or context cannot copy part of its back buffer.
    static std::unique_ptr<SubBufferPresenter> create(SDL_Window* window, SDL_Renderer* renderer);

    // Sends what the renderer has queued to the back buffer and copies the rectangle (window
    // pixels, origin top left) of it to the screen; `windowPixelH` is the window's height.
    void present(int x, int y, int w, int h, int windowPixelH);

  private:
    using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int w,
                                   int h);
    SubBufferPresenter(SDL_Renderer* renderer, void* display, unsigned long drawable,
                       CopySubBuffer copy)
        : renderer_(renderer), display_(display), drawable_(drawable), copy_(copy) {}
    SDL_Renderer* renderer_;
    void* display_;
    unsigned long drawable_;
    CopySubBuffer copy_;
};

}  // namespace kb
