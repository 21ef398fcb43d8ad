#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <map>

#include "platform/log.h"
#include "platform/shared_library.h"

namespace kb {

bool RecordingAudio::play(const std::string& path) {
    double t = clock_ ? clock_() : 0;
    played_.push_back({t, path});
    if (onPlay) onPlay(t, path);
    return true;
}

namespace {

// The mixer library and its codecs (dozens of shared objects) are loaded with the first sound,
// not at start-up, so they cost the first frame nothing. A build that links the mixer itself
// (the browser build has no shared objects) takes the functions directly.
struct MixerLibrary {
    int (*init)(int) = nullptr;
    int (*openAudio)(int, Uint16, int, int) = nullptr;
    void (*closeAudio)() = nullptr;
    int (*allocateChannels)(int) = nullptr;
    int (*volume)(int, int) = nullptr;
    Mix_Chunk* (*loadWavRw)(SDL_RWops*, int) = nullptr;
    void (*freeChunk)(Mix_Chunk*) = nullptr;
    int (*playChannelTimed)(int, Mix_Chunk*, int, int) = nullptr;

    // True when every function is there; otherwise the reason is logged.
    bool load() {
#ifdef KELLABY_LINK_MIXER
        init = Mix_Init, openAudio = Mix_OpenAudio, closeAudio = Mix_CloseAudio;
        allocateChannels = Mix_AllocateChannels, volume = Mix_Volume;
        loadWavRw = Mix_LoadWAV_RW, freeChunk = Mix_FreeChunk;
        playChannelTimed = Mix_PlayChannelTimed;
        return true;
#else
        SharedLibrary lib("libSDL2_mixer-2.0.so.0");
        auto bind = [&lib](auto& fn, const char* name) { lib.bind(fn, name); };
        bind(init, "Mix_Init");
        bind(openAudio, "Mix_OpenAudio");
        bind(closeAudio, "Mix_CloseAudio");
        bind(allocateChannels, "Mix_AllocateChannels");
        bind(volume, "Mix_Volume");
        bind(loadWavRw, "Mix_LoadWAV_RW");
        bind(freeChunk, "Mix_FreeChunk");
        bind(playChannelTimed, "Mix_PlayChannelTimed");
        if (!lib.complete()) logLine("audio: no mixer, playing silently: " + lib.error());
        return lib.complete();
#endif
    }
};

class MixerAudio : public Audio {
  public:
    explicit MixerAudio(std::string assetDir) : assetDir_(std::move(assetDir)) {}
    ~MixerAudio() override {
        for (auto& [p, c] : chunks_)
            if (c) mix_.freeChunk(c);
        if (open_) mix_.closeAudio();
    }
    bool mayArrive(const std::string& path) const override {
        std::error_code ec;
        return !std::filesystem::exists(fullPath(path), ec);
    }
    bool load(const std::string& path) override {
        openDevice();
        auto it = chunks_.find(path);
        if (it != chunks_.end()) return it->second != nullptr;
        Mix_Chunk* c = nullptr;
        if (open_) {
            const std::string full = fullPath(path);
            c = mix_.loadWavRw(SDL_RWFromFile(full.c_str(), "rb"), 1);
            if (!c) logLine("audio: cannot load \"" + path + "\": " + SDL_GetError());
            // A file that is not there yet may still come (the browser page fetches the
            // sounds after the start): only a broken one is remembered as such.
            if (!c && mayArrive(path)) return false;
        }
        chunks_[path] = c;
        return c != nullptr;
    }
    bool play(const std::string& path) override {
        if (!load(path)) return false;
        Mix_Chunk* c = chunks_[path];
        // -1: the first free channel; a busy mixer drops the sound rather than cutting one off.
        return mix_.playChannelTimed(-1, c, 0, -1) >= 0;
    }
    // The device opens with the first sound, not at start-up: opening (and, without a sound
    // card, falling back to the dummy driver) must not delay the first frame.
    void openDevice() {
        if (tried_) return;
        tried_ = true;
        if (!mix_.load()) return;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logLine(std::string("audio: no audio subsystem: ") + SDL_GetError());
            return;
        }
        mix_.init(MIX_INIT_MP3);
        if (mix_.openAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            // No sound card: fall back to the dummy driver so everything else still runs.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
                mix_.openAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
                logLine(std::string("audio: cannot open any device: ") + SDL_GetError());
                return;
            }
            logLine("audio: no sound device, playing silently");
        }
        mix_.allocateChannels(16);
        open_ = true;
        mix_.volume(-1, static_cast<int>(volume_ * MIX_MAX_VOLUME));
    }

    void setMasterVolume(double v) override {
        volume_ = std::clamp(v, 0.0, 1.0);
        if (open_) mix_.volume(-1, static_cast<int>(volume_ * MIX_MAX_VOLUME));
    }
    double masterVolume() const override { return volume_; }

  private:
    std::string fullPath(const std::string& path) const {
        return !path.empty() && path[0] == '/' ? path : assetDir_ + "/" + path;
    }
    MixerLibrary mix_;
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
