// The headless script runner, on a game started once for the whole run: any script ends with
// status 0 or 2 and never writes a file (screenshots and trees go nowhere).

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/game.h"
#include "engine/runtime.h"
#include "frame/script_runner.h"
#include "frame/startup.h"
#include "fuzz_game.h"

namespace {

kb::FuzzGame& fuzzGame() {
    static kb::FuzzGame g = kb::startFuzzGame(
        "game", [](kb::Game& game) { game.options.startUpTables().releaseBuild = false; });
    return g;
}

// Virtual time is cheap but not free: a line asking for more than a few seconds of it is
// passed over, so one input cannot take minutes. The runner's own limit is checked by tests.
bool asksForLongWaits(const std::string& script) {
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string command, word, last;
        words >> command;
        if (command != "wait" && command != "drag") continue;
        while (words >> word) last = word;
        if (std::strtod(last.c_str(), nullptr) > 5000) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    if (asksForLongWaits(script)) return 0;
    kb::FuzzGame& g = fuzzGame();
    std::istringstream in(script);
    const int status = kb::runScript(
        *g.game, in, [](const std::string&, std::string_view bytes) { return !bytes.empty(); });
    KB_FUZZ_CHECK(status == 0 || status == 2);
    return 0;
}
