#include "engine/sub_buffer_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log.h"

namespace kb {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Sync = int (*)(Display*, Bool);
using CopySubBuffer = void (*)(Display* display, ::Window drawable, int x, int y, int w, int h);

// The X library calls its error handler with no way to reach the presenter, so the handler
// notes the error here; it is installed only around the presenter's own calls, on the one
// thread that draws.
int refusedRequests = 0;

int noteError(Display*, XErrorEvent* e) {
    ++refusedRequests;
    logLine("renderer: the X server refused a present (error " + std::to_string(e->error_code) +
            ", request " + std::to_string(e->request_code) + "." + std::to_string(e->minor_code) +
            ")");
    return 0;
}

}  // namespace
#endif

struct SubBufferPresenter::Xlib {
#if defined(SDL_VIDEO_DRIVER_X11)
    void* library = nullptr;  // libX11, loaded by SDL already: this only takes a reference
    SetErrorHandler setErrorHandler = nullptr;
    Sync sync = nullptr;
    CopySubBuffer copy = nullptr;
    Display* display = nullptr;
    ::Window drawable = 0;
    ~Xlib() {
        if (library) SDL_UnloadObject(library);
    }
    // Runs `call` with X errors noted instead of ending the process (the default handler
    // exits); waits for the server's answer so an error is seen here, not later. True when
    // the server refused nothing.
    template <class Call>
    bool guarded(Call call) {
        sync(display, False);
        const int before = refusedRequests;
        ErrorHandler previous = setErrorHandler(noteError);
        call();
        sync(display, False);
        setErrorHandler(previous);
        return refusedRequests == before;
    }
#endif
};

SubBufferPresenter::~SubBufferPresenter() = default;

std::unique_ptr<SubBufferPresenter> SubBufferPresenter::create(SDL_Window* window,
                                                               SDL_Renderer* renderer) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // A switch for comparing with plain swaps (benchmarks, a driver that draws it wrong).
    if (const char* off = std::getenv("KELLABY_SWAP_PRESENT"); off && std::strcmp(off, "1") == 0)
        return nullptr;
    if (!window || !renderer) return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_RendererInfo info;
    if (!driver || std::strcmp(driver, "x11") != 0 || SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::strcmp(info.name, "opengl") != 0)
        return nullptr;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return nullptr;
    using QueryExtensions = const char* (*)(Display * display, int screen);
    auto query =
        reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    // glXGetProcAddress answers for any name, so the extension string decides.
    const char* extensions =
        query ? query(wm.info.x11.display, DefaultScreen(wm.info.x11.display)) : nullptr;
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return nullptr;
    auto x = std::make_unique<Xlib>();
    x->copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    x->library = SDL_LoadObject("libX11.so.6");
    if (x->library) {
        x->setErrorHandler =
            reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(x->library, "XSetErrorHandler"));
        x->sync = reinterpret_cast<Sync>(SDL_LoadFunction(x->library, "XSync"));
    }
    // Without a way to catch the server's refusal, a refused copy would end the game.
    if (!x->copy || !x->setErrorHandler || !x->sync) {
        logLine("renderer: frames are swapped whole (no copy-sub-buffer entry or X library)");
        return nullptr;
    }
    x->display = wm.info.x11.display;
    x->drawable = wm.info.x11.window;
    logLine("renderer: small changes are presented alone (copy-sub-buffer)");
    std::unique_ptr<SubBufferPresenter> p(new SubBufferPresenter());
    p->x_ = std::move(x);
    p->renderer_ = renderer;
    return p;
#else
    (void)window;
    (void)renderer;
    return nullptr;
#endif
}

bool SubBufferPresenter::beginFrame(int pixelW, int pixelH) {
    if (failed_) return false;
    if (pixelW == w_ && pixelH == h_) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    // The context notices a new window size only at a swap; until then its buffers keep the
    // old size. Swapping now shows the last frame once more and lets the frame to come be
    // drawn into buffers of the new size.
    w_ = pixelW, h_ = pixelH;
    logLine("renderer: the window is " + std::to_string(pixelW) + " x " + std::to_string(pixelH) +
            " pixels, after " + std::to_string(copies_) + " rectangles copied alone");
    if (!x_->guarded([&] { SDL_RenderPresent(renderer_); })) noteRefusal();
#endif
    return true;
}

void SubBufferPresenter::noteRefusal() {
    // A window that changes size again between the size read for a frame and the server's
    // answer makes the server refuse the copy (or the swap) of that frame: the frame is swapped
    // whole and the next one starts over at the window's size then. Only a server that goes on
    // refusing turns the copies off for good.
    w_ = h_ = 0;
    if (++refusedInARow_ < kRefusalsBeforeGivingUp) return;
    failed_ = true;
    logLine("renderer: frames are swapped whole from now on");
}

bool SubBufferPresenter::present(const std::vector<PixelRect>& rects) {
    // After a refusal the buffers' size is unknown until the next frame's swap.
    if (failed_ || w_ == 0) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_RenderFlush(renderer_);
    // Each copy counts from the lower left corner and flushes the context itself.
    const bool copied = x_->guarded([&] {
        for (const PixelRect& r : rects)
            x_->copy(x_->display, x_->drawable, r.x, h_ - (r.y + r.h), r.w, r.h);
    });
    if (!copied) {
        noteRefusal();
        return false;
    }
    refusedInARow_ = 0;
    copies_ += rects.size();
    return true;
#else
    (void)rects;
    return false;
#endif
}

}  // namespace kb
