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
#include "fuzz_check.h"

#ifndef KELLABY_ASSETS_DIR
#error "the script fuzzer needs the asset directory"
#endif

namespace {

struct FuzzGame {
    std::unique_ptr<kb::Runtime> runtime;
    std::unique_ptr<kb::Game> game;
};

FuzzGame& fuzzGame() {
    static FuzzGame g = [] {
        kb::silenceLogForFuzzing();
        // Bad lines are the point here; their messages would only slow the run.
        std::cerr.rdbuf(nullptr);
        const std::filesystem::path dir = kb::makeFuzzScratchDir("game");
        FuzzGame f;
        kb::RuntimeConfig rc;
        rc.headless = true;
        rc.assetDir = KELLABY_ASSETS_DIR;
        f.runtime = kb::Runtime::create(rc);
        if (!f.runtime) std::abort();
        f.game = kb::createGame(*f.runtime);
        kb::Game& game = *f.game;
        game.options.startUpTables().releaseBuild = false;
        game.deviceInfo = kb::devicePreset("iphone5").value();
        game.deviceInfo.locale = "en";
        game.paths.assets = KELLABY_ASSETS_DIR;
        game.paths.documents = dir / "documents";
        game.paths.temporary = dir / "tmp";
        std::filesystem::create_directories(game.paths.documents);
        std::filesystem::create_directories(game.paths.temporary);
        std::string error;
        auto settings = kb::loadBuildSettings(KELLABY_ASSETS_DIR, std::nullopt, error);
        if (!settings) std::abort();
        game.settings = std::move(*settings);
        game.clockEpochStart = 1767225600;
        game.services.alerts = kb::createHeadlessAlerts();
        game.services.urls = kb::createRecordingUrlOpener();
        game.services.analytics = kb::createFileAnalytics("");
        kb::startGame(game);
        return f;
    }();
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
    FuzzGame& g = fuzzGame();
    std::istringstream in(script);
    const int status = kb::runScript(
        *g.game, in, [](const std::string&, std::string_view bytes) { return !bytes.empty(); });
    KB_FUZZ_CHECK(status == 0 || status == 2);
    return 0;
}
