#pragma once

// Decodes pictures away from the frame: on the desktop on a thread of its own, so a large or
// slow picture never stops a frame; in the browser, which has no threads, one picture per
// poll() on the frame itself (the header check's caps bound that work). Results come back, in
// the order they finished, from poll(), which the frame calls and which never waits.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/picture_decode.h"

namespace kb {

class PictureDecoder {
  public:
    struct Result {
        std::uint64_t id = 0;
        SurfacePtr surface;  // null when the picture was refused or did not decode
        std::string why;     // the reason, when it is null
    };

    PictureDecoder() = default;
    // Stops the thread after the picture it is decoding, if any; queued pictures are dropped.
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Queues `file` for decodeCheckedPicture with these limits; returns the id its result will
    // carry (never 0). Starts the thread on first use.
    std::uint64_t submit(std::filesystem::path file, int limitW, int limitH);
    // Drops a queued picture (one already being decoded is decoded and dropped).
    void cancel(std::uint64_t id);
    // Hands every result finished since the last call to `deliver`, on the calling thread.
    void poll(const std::function<void(Result&)>& deliver);
    // Pictures submitted, neither delivered nor cancelled.
    std::size_t pending() const;

  private:
    struct Job {
        std::uint64_t id;
        std::filesystem::path file;
        int limitW, limitH;
    };
    void run();
    Result decode(const Job& job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<Result> done_;
    std::vector<std::uint64_t> cancelled_;  // being decoded when cancelled
    std::uint64_t busy_ = 0;                // the id being decoded, 0 when none
    std::uint64_t nextId_ = 1;
    bool stopping_ = false;
    // An SDL thread, not a std::thread: the decoders report errors through SDL's per-thread
    // error text, which SDL frees only for threads it started itself.
    SDL_Thread* thread_ = nullptr;
#ifdef __EMSCRIPTEN__
    bool noThread_ = true;  // the browser build has no threads
#else
    bool noThread_ = false;
#endif
};

}  // namespace kb
