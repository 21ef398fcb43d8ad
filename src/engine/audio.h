#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

// Plays sound files on free channels. Files are decoded once and cached by path, so a tap
// never waits on the disk and memory does not grow with every play.
class Audio {
  public:
    virtual ~Audio() = default;
    // Decodes and caches a sound (path relative to the asset directory); false if it cannot.
    // A file that is not there is not remembered as failed: it may arrive later (the browser
    // page fetches the sounds after the start).
    virtual bool load(const std::string& path) = 0;
    // True when `path` is not there yet, so a later load may succeed.
    virtual bool mayArrive(const std::string&) const { return false; }
    // Plays a cached or newly loaded sound now; false when it cannot be played.
    virtual bool play(const std::string& path) = 0;
    // 0..1 for every channel.
    virtual void setMasterVolume(double volume) = 0;
    virtual double masterVolume() const = 0;
};

// Records what would have played; used headless and in tests.
class RecordingAudio : public Audio {
  public:
    // `clock` gives the virtual time stamped on each record.
    explicit RecordingAudio(std::function<double()> clock) : clock_(std::move(clock)) {}
    struct Played {
        double atMs;
        std::string path;
    };
    bool load(const std::string&) override { return true; }
    bool play(const std::string& path) override;
    void setMasterVolume(double v) override { volume_ = v; }
    double masterVolume() const override { return volume_; }
    const std::vector<Played>& played() const { return played_; }
    // Called with every sound started (the harness mirrors them into --sounds-out).
    std::function<void(double, const std::string&)> onPlay;

  private:
    std::function<double()> clock_;
    std::vector<Played> played_;
    double volume_ = 1.0;
};

// SDL_mixer output; falls back to the dummy driver when there is no sound card, so the game
// runs without sound rather than failing. `assetDir` prefixes relative paths.
std::unique_ptr<Audio> createMixerAudio(const std::string& assetDir);

}  // namespace kb
