#pragma once

// A headless game started once for a whole fuzz run, in its own scratch folder: the fuzzers
// that drive a game take it as it is and change only what their inputs need.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/game.h"
#include "engine/runtime.h"
#include "frame/startup.h"
#include "fuzz_check.h"

#ifndef KELLABY_ASSETS_DIR
#error "a fuzzed game needs the asset directory"
#endif

namespace kb {

struct FuzzGame {
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Game> game;
};

// Builds and starts the game; `beforeStart` sets what the fuzzer needs (settings, services)
// once the standard parts are in place. Aborts when the game cannot be made.
inline FuzzGame startFuzzGame(const char* scratchName,
                              const std::function<void(Game&)>& beforeStart = {}) {
    silenceLogForFuzzing();
    // Bad inputs are the point here; their messages would only slow the run.
    std::cerr.rdbuf(nullptr);
    const std::filesystem::path dir = makeFuzzScratchDir(scratchName);
    FuzzGame f;
    RuntimeConfig rc;
    rc.headless = true;
    rc.assetDir = KELLABY_ASSETS_DIR;
    f.runtime = Runtime::create(rc);
    if (!f.runtime) std::abort();
    f.game = createGame(*f.runtime);
    Game& game = *f.game;
    game.deviceInfo = devicePreset("iphone5").value();
    game.deviceInfo.locale = "en";
    game.paths.assets = KELLABY_ASSETS_DIR;
    game.paths.documents = dir / "documents";
    game.paths.temporary = dir / "tmp";
    std::filesystem::create_directories(game.paths.documents);
    std::filesystem::create_directories(game.paths.temporary);
    std::string error;
    auto settings = loadBuildSettings(KELLABY_ASSETS_DIR, std::nullopt, error);
    if (!settings) std::abort();
    game.settings = std::move(*settings);
    game.clockEpochStart = 1767225600;
    game.services.alerts = createHeadlessAlerts();
    game.services.urls = createRecordingUrlOpener();
    game.services.analytics = createFileAnalytics("");
    if (beforeStart) beforeStart(game);
    startGame(game);
    return f;
}

}  // namespace kb
