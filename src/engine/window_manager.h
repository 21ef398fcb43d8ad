#pragma once

struct SDL_Window;

namespace kb {

// Whether a window manager looks after the window (on X11: one that announces itself on the
// root window, as the desktop's standard asks). Where there is none, a request for the
// system's full-screen state has nobody to carry it out. True off X11, where the system
// always has one.
bool windowManagerRuns(SDL_Window* window);

}  // namespace kb
