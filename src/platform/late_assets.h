#pragma once

// Assets that reach the device after the game has started: the browser page downloads only
// what the main menu draws before the start and fetches the rest (the puzzles' photos, the
// sounds, other screens' pictures) once it runs. The desktop has every asset on its disk, and
// a game without this service treats every asset as there. A photo that is here is then
// decoded through Resources::requestPicture (its header checked, its size capped).

#include <memory>
#include <string>
#include <vector>

namespace kb {

class LateAssets {
  public:
    enum class State {
        here,    // on the disk (or never fetched late): load it now
        coming,  // being fetched: ask again in a moment
        missing  // could not be fetched, even after retries: show a stand-in
    };
    virtual ~LateAssets() = default;
    // Where `path` (relative to the asset directory) stands now. Never waits.
    virtual State state(const std::string& path) = 0;
    // Asks for `paths` to be fetched before any other, the first first (the photos of the
    // puzzle on screen, then those of the next ones).
    virtual void want(const std::vector<std::string>& paths) = 0;
};

// The browser page's fetcher (web/pre.js); nullptr outside the browser build.
std::shared_ptr<LateAssets> createBrowserLateAssets();

}  // namespace kb
