#pragma once

// A headless game whose content host is a loopback HTTPS server, with helpers to wait for the
// answers of the remote configuration cycle and to read the events it sent.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/headless_game.h"
#include "helpers/remote_host.h"
#include "platform/atomic_file.h"
#include "storage/property_bag.h"

namespace kb::test {

struct RemoteFixtureOptions {
    std::string device = "iphone5";
    bool startGame = false;  // run the whole start-up sequence (else only what the cycle needs)
    // Runs on the game before start-up (files a returning player already has).
    std::function<void(Game&)> beforeStart = nullptr;
};

class RemoteFixture {
  public:
    explicit RemoteFixture(RemoteFixtureOptions o = {}) : options_(std::move(o)) {}

    // Starts the host and the game; false (with a test failure) when the host cannot start.
    bool setUp() {
        if (!host.start(hostDir_.path())) {
            ADD_FAILURE() << "the loopback HTTPS host cannot start (openssl missing?)";
            return false;
        }
        HeadlessOptions ho;
        ho.device = options_.device;
        ho.start = false;
        game_ = std::make_unique<HeadlessGame>(ho);
        Game& g = game_->game();
        g.settings.values["contentHost"] = host.base();
        HttpClientConfig config;
        config.extraCaFile = host.caFile();
        g.services.http = createCurlHttpClient(config);
        if (options_.beforeStart) options_.beforeStart(g);
        if (options_.startGame) {
            startGame(g);
        } else {
            g.propertyBag = std::make_shared<PropertyBag>();
            g.propertyBag->init(g.paths.documents);
            fillOptions(g.options, false, computeDeviceProfile(g.deviceInfo, 320, 568), g.settings);
            g.device = computeDeviceProfile(g.deviceInfo, 320, 568);
        }
        return true;
    }

    Game& game() { return game_->game(); }
    HeadlessGame& headless() { return *game_; }
    std::filesystem::path doc(const std::string& name) { return game().paths.documents / name; }

    // Polls the network like the frame loop until `done` or ten seconds of real time passed.
    // No frames run and the virtual clock stands, so only the client's real time passes.
    template <typename Done>
    bool pollUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            game().services.http->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Waits until no request is on its way, then until what the answers wrote is on disk and
    // the writer's outcomes are delivered.
    bool settle() {
        const bool settled =
            pollUntil([this] { return game().services.http->pendingCount() == 0; });
        game().services.files->drain();
        return settled;
    }

    // Moves the wall clock on by whole seconds without running frames.
    void advanceSeconds(long long s) { game().clockEpochStart += s; }

    // The events of `category` sent since they were last taken, with `category` + "_"
    // stripped; events of other categories stay.
    std::vector<std::string> takeEvents(const std::string& category) {
        std::vector<std::string>& all = game().services.analytics->events;
        std::vector<std::string> mine, rest;
        const std::string prefix = category + "_";
        for (const std::string& e : all) {
            if (e.rfind(prefix, 0) == 0)
                mine.push_back(e.substr(prefix.size()));
            else
                rest.push_back(e);
        }
        all = std::move(rest);
        return mine;
    }

    // The value under `key` in the settings file on disk, or "(absent)".
    std::string storedSetting(const std::string& key) {
        const auto text = readWholeFile(game().paths.documents / "s.cfg").value_or("");
        const std::string head = key + "=";
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            if (line.rfind(head, 0) == 0) return line.substr(head.size());
            at = end + 1;
        }
        return "(absent)";
    }

    // Names in the documents directory that a killed write would leave behind.
    std::vector<std::string> temporaryFiles() {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(game().paths.documents))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                found.push_back(e.path().filename().string());
        return found;
    }

    testing::RemoteHost host;

  private:
    RemoteFixtureOptions options_;
    TempDir hostDir_;
    std::unique_ptr<HeadlessGame> game_;
};

}  // namespace kb::test
