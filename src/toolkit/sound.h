#pragma once

#include <map>
#include <set>
#include <string>

namespace kb {

struct Game;
class Audio;

// Loads each effect file once and remembers files that cannot be loaded, so neither the disk nor
// the log is touched again for them. A file that is not there yet (the browser page fetches the
// sounds after the start) is tried again at its next play, and logged once.
class SoundBank {
  public:
    explicit SoundBank(Audio& audio) : audio_(audio) {}
    // Plays `path` (relative to the assets); false when it cannot be loaded or played.
    bool play(const std::string& path);
    // How many distinct files were loaded (or tried).
    std::size_t loadedCount() const { return loaded_.size(); }

  private:
    Audio& audio_;
    std::map<std::string, bool> loaded_;
    std::set<std::string> logged_;  // files not there yet, logged once
};

// Reads the sound switch from the settings file key "sound" into options.soundStatus: "false"
// turns sound off, anything else (or no value) leaves it on. Run once at start-up.
void loadSound(Game& game);

// Plays "sound/<name>.mp3" unless options.soundStatus is false at the moment of the call.
// With a delay the sound starts from a transition-manager timer (cancelled with the others when
// a view is rebuilt). An empty name or a missing file plays nothing.
void playFX(Game& game, const std::string& name, double delayMs = 0);

// playFX of the button sound "pop_effect".
void playButtonSound(Game& game, double delayMs = 0);

}  // namespace kb
