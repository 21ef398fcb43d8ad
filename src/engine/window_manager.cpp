#include "engine/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace kb {

bool windowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return true;
    // libX11 is loaded by SDL already: this only takes a reference.
    void* library = SDL_LoadObject("libX11.so.6");
    if (!library) return true;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetProperty = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    using Sync = int (*)(Display*, Bool);
    auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(library, "XInternAtom"));
    auto get = reinterpret_cast<GetProperty>(SDL_LoadFunction(library, "XGetWindowProperty"));
    auto release = reinterpret_cast<Free>(SDL_LoadFunction(library, "XFree"));
    auto setHandler =
        reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(library, "XSetErrorHandler"));
    auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(library, "XSync"));
    bool runs = true;
    if (intern && get && release && setHandler && sync) {
        Display* d = wm.info.x11.display;
        // Asking about a window that is gone is refused; the default handler would end the game.
        sync(d, False);
        ErrorHandler previous = setHandler([](Display*, XErrorEvent*) { return 0; });
        const Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", False);
        // The window named on the root window, when it names itself too: a manager that quit
        // leaves the root's entry pointing at a window that is gone.
        auto named = [&](::Window on) -> ::Window {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            ::Window w = 0;
            if (get(d, on, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
                    Success &&
                type == XA_WINDOW && format == 32 && items == 1 && data)
                w = *reinterpret_cast<::Window*>(data);
            if (data) release(data);
            return w;
        };
        const ::Window child = named(DefaultRootWindow(d));
        runs = child != 0 && named(child) == child;
        sync(d, False);
        setHandler(previous);
    }
    SDL_UnloadObject(library);
    return runs;
#else
    (void)window;
    return true;
#endif
}

}  // namespace kb
