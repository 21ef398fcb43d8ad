#include "toolkit/sound.h"

#include "core/game.h"
#include "engine/audio.h"
#include "platform/log.h"
#include "storage/property_bag.h"
#include "toolkit/toolkit_state.h"

namespace kb {

bool SoundBank::play(const std::string& path) {
    auto it = loaded_.find(path);
    if (it == loaded_.end()) {
        const bool ok = audio_.load(path);
        if (!ok && audio_.mayArrive(path)) {
            if (logged_.insert(path).second)
                logLine("sound: \"" + path + "\" is not there yet; silent until it is");
            return false;
        }
        if (!ok) logLine("sound: cannot load \"" + path + "\"; it stays silent");
        it = loaded_.emplace(path, ok).first;
    }
    return it->second && audio_.play(path);
}

void loadSound(Game& game) {
    game.options.soundStatus = true;
    if (!game.propertyBag) return;
    const auto stored = game.propertyBag->getProperty("sound");
    if (stored && stored->boolean()) game.options.soundStatus = *stored->boolean();
}

void playFX(Game& game, const std::string& name, double delayMs) {
    if (name.empty() || !game.options.soundStatus) return;
    const std::string path = "sound/" + name + ".mp3";
    if (delayMs <= 0) {
        soundBank(game).play(path);
        return;
    }
    // Decided now: a sound delayed before the switch went off still plays.
    Game* g = &game;
    // Not tied to any screen (the stage itself holds it), but a view being built cancels it.
    game.stage().root().after(
        delayMs, [g, path] { soundBank(*g).play(path); }, Lifetime::view);
}

void playButtonSound(Game& game, double delayMs) {
    playFX(game, "pop_effect", delayMs);
}

}  // namespace kb
