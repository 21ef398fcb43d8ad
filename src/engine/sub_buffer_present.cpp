#include "engine/sub_buffer_present.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log.h"

namespace kb {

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
    auto copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!copy) return nullptr;
    logLine("renderer: small changes are presented alone (copy-sub-buffer)");
    return std::unique_ptr<SubBufferPresenter>(
        new SubBufferPresenter(renderer, wm.info.x11.display, wm.info.x11.window, copy));
#else
    (void)window;
    (void)renderer;
    return nullptr;
#endif
}

void SubBufferPresenter::present(int x, int y, int w, int h, int windowPixelH) {
    SDL_RenderFlush(renderer_);
    // The copy counts from the lower left corner and flushes the context itself.
    copy_(display_, drawable_, x, windowPixelH - (y + h), w, h);
}

}  // namespace kb
