#pragma once

// A whole game running headless in the test process: offscreen canvas, recorded sound,
// virtual clock, a fresh documents directory per fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "core/game.h"
#include "core/network_wait.h"
#include "engine/runtime.h"
#include "frame/script_runner.h"
#include "frame/startup.h"
#include "menus/main_group.h"
#include "platform/composers.h"
#include "platform/social_network.h"
#include "platform/video_ads.h"

namespace kb::test {

// A fresh, empty directory that disappears with the object.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("kellaby-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test process.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct HeadlessOptions {
    bool releaseBuild = false;
    std::string device = "iphone5";
    std::string locale = "en";
    long long clock = 1767225600;  // 2026-01-01 00:00:00 UTC
    bool start = true;             // run the start-up sequence
    // The runtime's own settings (pixels, frames drawn headless); the assets folder is set here.
    std::optional<RuntimeConfig> runtime = std::nullopt;
};

// Owns a runtime and a game; `game()` is ready after construction when `start` is set.
class HeadlessGame {
  public:
    explicit HeadlessGame(HeadlessOptions o = {},
                          const std::filesystem::path* documents = nullptr) {
        RuntimeConfig rc = o.runtime.value_or(RuntimeConfig{});
        rc.headless = true;
        rc.assetDir = KELLABY_ASSETS_DIR;
        rt_ = Runtime::create(rc);
        if (!rt_) throw std::runtime_error("no headless runtime");
        game_ = createGame(*rt_);
        Game& g = *game_;
        g.options.startUpTables().releaseBuild = o.releaseBuild;
        g.deviceInfo = devicePreset(o.device).value();
        g.deviceInfo.locale = o.locale;
        g.paths.assets = KELLABY_ASSETS_DIR;
        g.paths.documents = documents ? *documents : dir_.path() / "documents";
        g.paths.temporary = dir_.path() / "tmp";
        std::filesystem::create_directories(g.paths.documents);
        std::filesystem::create_directories(g.paths.temporary);
        std::string settingsError;
        g.settings = loadBuildSettings(KELLABY_ASSETS_DIR, std::nullopt, settingsError).value();
        g.clockEpochStart = o.clock;
        g.services.alerts = createHeadlessAlerts();
        g.services.urls = createRecordingUrlOpener();
        g.services.analytics = createFileAnalytics("");
        social_ = std::make_shared<ScriptedSocialNetwork>();
        g.services.social = social_;
        composers_ = std::make_shared<ScriptedComposers>();
        g.services.composers = composers_;
        videoAds_ = std::make_shared<ScriptedVideoAds>();
        g.services.videoAds = videoAds_;
        if (o.start) startGame(g);
    }
    ~HeadlessGame() {
        game_.reset();
        rt_.reset();
    }
    Game& game() { return *game_; }
    Runtime& runtime() { return *rt_; }
    RecordingAudio& sounds() { return *rt_->recordingAudio(); }
    ScriptedSocialNetwork& social() { return *social_; }
    ScriptedComposers& composers() { return *composers_; }
    ScriptedVideoAds& videoAds() { return *videoAds_; }
    // The documents directory, once everything the game handed its file writer is on disk (so
    // a test reads what the game wrote).
    const std::filesystem::path& documents() {
        if (game_->services.files) game_->services.files->drain();
        return game_->paths.documents;
    }
    // Advances the virtual clock in 1/60 s frames.
    void wait(double ms) { advanceVirtual(*game_, ms); }
    // Lets every answer on its way arrive, the virtual clock standing (core/network_wait.h).
    bool settleNetwork() { return kb::settleNetwork(*game_); }
    // As wait(), with every answer arriving in the frame after its request, however busy the
    // machine; false when the network stayed busy for 20 s of real time.
    bool waitSettled(double ms) { return advanceSettled(*game_, ms); }
    // Frames as waitSettled() until `done` holds, for at most `maxMs` of virtual time.
    template <typename Done>
    bool waitUntil(Done done, double maxMs = 20000) {
        return advanceSettledUntil(*game_, done, maxMs);
    }
    void tap(double x, double y) {
        rt_->stage().touch(TouchPhase::Began, 0, x, y);
        rt_->stage().touch(TouchPhase::Ended, 0, x, y);
        advanceVirtual(*game_, 0);
    }
    // The first node (depth first) with this name, or nullptr.
    Node* find(const std::string& name) { return findIn(rt_->stage().root(), name); }

  private:
    static Node* findIn(Node& n, const std::string& name) {
        // Visibility is not checked, so a hidden node can be returned.
        if (n.name == name) return &n;
        for (auto& c : n.children())
            if (Node* f = findIn(*c, name)) return f;
        return nullptr;
    }
    // Declared first so that it is destroyed last, even when the constructor throws and the
    // destructor body never runs.
    TempDir dir_;
    std::shared_ptr<ScriptedSocialNetwork> social_;
    std::shared_ptr<ScriptedComposers> composers_;
    std::shared_ptr<ScriptedVideoAds> videoAds_;
    std::unique_ptr<Runtime> rt_;
    std::unique_ptr<Game> game_;
};

}  // namespace kb::test
