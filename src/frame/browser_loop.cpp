#include "frame/browser_loop.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/frame_step.h"
#include "frame/script_runner.h"

namespace kb {

namespace {

struct BrowserGame {
    // The game goes before the runtime it draws with.
    std::unique_ptr<Runtime> rt;
    std::unique_ptr<Game> game;
    double lastMs = 0;
    bool firstFrameTold = false;
};

// The page's time of the first picture on screen, for the start-up benchmark.
void tellFirstFrame(BrowserGame& b) {
    if (b.firstFrameTold || b.game->rt.presentCount() == 0) return;
    b.firstFrameTold = true;
    EM_ASM({ Module["kellabyFirstFrameMs"] = performance.now(); });
}

void browserFrame(void* arg) {
    auto* b = static_cast<BrowserGame*>(arg);
    const double now = emscripten_get_now();
    // A hidden tab gets no frames: coming back must not fast-forward the game.
    const double dt = std::clamp(now - b->lastMs, 0.0, 100.0);
    b->lastMs = now;
    if (!step(*b->game, dt)) {
        emscripten_cancel_main_loop();
        std::unique_ptr<BrowserGame> ended(b);
        return;
    }
    tellFirstFrame(*b);
}

}  // namespace

void runInBrowser(std::unique_ptr<Runtime> rt, std::unique_ptr<Game> game) {
    auto owned = std::make_unique<BrowserGame>();
    owned->rt = std::move(rt);
    owned->game = std::move(game);
    owned->lastMs = emscripten_get_now();
    // The main menu goes on screen now, with no time passed: waiting for the first animation
    // frame would let that frame's timers (the start sound, which opens the audio device) run
    // before anything is drawn.
    if (!step(*owned->game, 0)) return;
    // Owned by the animation frames from here on; the last one frees it.
    BrowserGame* b = owned.release();
    tellFirstFrame(*b);
    // The page reaches the game only through this handle (see kellaby_inspect).
    EM_ASM({ Module["kellabyGame"] = $0; }, b);
    // 0: at the browser's own frame rate; false: main() returns and the page goes on.
    emscripten_set_main_loop_arg(browserFrame, b, 0, false);
}

}  // namespace kb

// What the page may read of a running game: "tree" (the display list and the open alerts, as
// the headless `tree` command writes it) or "state" (the stored stock and progress, as
// `state` writes it). Returns a text the caller frees, or nullptr for anything else.
extern "C" EMSCRIPTEN_KEEPALIVE char* kellaby_inspect(void* handle, const char* what) {
    if (!handle || !what) return nullptr;
    const std::string command(what);
    if (command != "tree" && command != "state") return nullptr;
    auto* b = static_cast<kb::BrowserGame*>(handle);
    std::string text;
    std::istringstream script(command + " out\n");
    const int status =
        kb::runScript(*b->game, script, [&](const std::string&, std::string_view bytes) {
            text.assign(bytes);
            return true;
        });
    if (status != 0) return nullptr;
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

#endif
