#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>

#include "platform/log.h"

namespace kb {

bool RecordingAudio::play(const std::string& path) {
    double t = clock_ ? clock_() : 0;
    played_.push_back({t, path});
    if (onPlay) onPlay(t, path);
    return true;
}

namespace {

class MixerAudio : public Audio {
  public:
    explicit MixerAudio(std::string assetDir) : assetDir_(std::move(assetDir)) {}
    ~MixerAudio() override {
        for (auto& [p, c] : chunks_)
            if (c) Mix_FreeChunk(c);
        if (open_) Mix_CloseAudio();
    }
    bool load(const std::string& path) override {
        openDevice();
        auto it = chunks_.find(path);
        if (it != chunks_.end()) return it->second != nullptr;
        Mix_Chunk* c = nullptr;
        if (open_) {
            std::string full = !path.empty() && path[0] == '/' ? path : assetDir_ + "/" + path;
            c = Mix_LoadWAV(full.c_str());
            if (!c) logLine("audio: cannot load \"" + path + "\": " + Mix_GetError());
        }
        chunks_[path] = c;
        return c != nullptr;
    }
    bool play(const std::string& path) override {
        if (!load(path)) return false;
        Mix_Chunk* c = chunks_[path];
        // -1: the first free channel; a busy mixer drops the sound rather than cutting one off.
        return Mix_PlayChannel(-1, c, 0) >= 0;
    }
    // The device opens with the first sound, not at start-up: opening (and, without a sound
    // card, falling back to the dummy driver) must not delay the first frame.
    void openDevice() {
        if (tried_) return;
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logLine(std::string("audio: no audio subsystem: ") + SDL_GetError());
            return;
        }
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            // No sound card: fall back to the dummy driver so everything else still runs.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
                Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
                logLine(std::string("audio: cannot open any device: ") + Mix_GetError());
                return;
            }
            logLine("audio: no sound device, playing silently");
        }
        Mix_AllocateChannels(16);
        open_ = true;
        Mix_Volume(-1, static_cast<int>(volume_ * MIX_MAX_VOLUME));
    }

    void setMasterVolume(double v) override {
        volume_ = std::clamp(v, 0.0, 1.0);
        if (open_) Mix_Volume(-1, static_cast<int>(volume_ * MIX_MAX_VOLUME));
    }
    double masterVolume() const override { return volume_; }

  private:
    std::string assetDir_;
    bool open_ = false;
    bool tried_ = false;
    double volume_ = 1.0;
    std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace

std::unique_ptr<Audio> createMixerAudio(const std::string& assetDir) {
    return std::make_unique<MixerAudio>(assetDir);
}

}  // namespace kb
