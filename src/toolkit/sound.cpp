#include "toolkit/sound.h"

#include "engine/audio.h"
#include "frame/game.h"

namespace kb {

bool SoundBank::play(const std::string& path) {
    auto it = loaded_.find(path);
    if (it == loaded_.end()) it = loaded_.emplace(path, audio_.load(path)).first;
    return it->second && audio_.play(path);
}

void loadSound(Game&) {}

void playFX(Game& game, const std::string& name, double) {
    if (name.empty() || !game.options.soundStatus) return;
    game.rt.audio().play("sound/" + name + ".mp3");
}

void playButtonSound(Game& game, double delayMs) {
    playFX(game, "pop_effect", delayMs);
}

}  // namespace kb
