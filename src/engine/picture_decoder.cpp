/*
 * Runs picture jobs one at a time, first in first out, on a single worker thread or, without one,
 * inside poll. A job moves from queue_ through busy_ to done_, all guarded by mutex_, and poll
 * hands the finished results to its caller.
 */
#include "engine/picture_decoder.h"

#include <algorithm>

#include "engine/media_libraries.h"
#include "platform/log.h"

namespace kb {

PictureDecoder::~PictureDecoder() {
    {
        // Set under the lock so the worker cannot miss the wake between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // Waits with the mutex released, because a worker in mid-decode must lock it again before it
    // can see stopping_ and return.
    if (thread_) SDL_WaitThread(thread_, nullptr);
}

std::uint64_t PictureDecoder::submit(std::filesystem::path file, int limitW, int limitH) {
    // The codecs are set up here, on the frame's thread, before any decode can run elsewhere.
    imageCodecs();
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t id = nextId_++;
    queue_.push_back(Job{id, std::move(file), limitW, limitH});
    if (!thread_ && !noThread_) {
        thread_ = SDL_CreateThread(
            [](void* self) {
                static_cast<PictureDecoder*>(self)->run();
                return 0;
            },
            "pictures", this);
        // Without a thread the pictures are decoded on the frame, one a poll, as in the browser.
        if (!thread_) {
            noThread_ = true;
            logLine(std::string("images: no decoding thread: ") + SDL_GetError());
        }
    }
    wake_.notify_one();
    return id;
}

void PictureDecoder::cancel(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto queued =
        std::find_if(queue_.begin(), queue_.end(), [id](const Job& j) { return j.id == id; });
    if (queued != queue_.end()) {
        queue_.erase(queued);
        return;
    }
    // A running decode is not interrupted: its id is noted here and run discards the result.
    if (busy_ == id) {
        cancelled_.push_back(id);
        return;
    }
    std::erase_if(done_, [id](const Result& r) { return r.id == id; });
}

PictureDecoder::Result PictureDecoder::decode(const Job& job) {
    Result r;
    r.id = job.id;
    r.surface = decodeCheckedPicture(job.file, job.limitW, job.limitH, r.why);
    return r;
}

void PictureDecoder::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = job.id;
        // Unlocked while decoding, so submit, cancel and poll do not wait for it.
        lock.unlock();
        Result r = decode(job);
        lock.lock();
        // busy_ is cleared and the result filed under one lock, so cancel finds the id either busy
        // or done, not in between.
        busy_ = 0;
        if (auto c = std::find(cancelled_.begin(), cancelled_.end(), job.id); c != cancelled_.end())
            cancelled_.erase(c);
        else
            done_.push_back(std::move(r));
    }
}

void PictureDecoder::poll(const std::function<void(Result&)>& deliver) {
    std::vector<Result> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // No thread (the browser has none): one picture a frame, decoded now.
        if (!thread_ && !queue_.empty()) {
            Job job = std::move(queue_.front());
            queue_.pop_front();
            done_.push_back(decode(job));
        }
        // Taken out under the lock but delivered after it is released, so deliver may itself call
        // submit or cancel.
        ready.swap(done_);
    }
    for (Result& r : ready) deliver(r);
}

std::size_t PictureDecoder::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A cancelled id is still the busy one, so it is subtracted: two queued and one cancelled in
    // mid-decode give 2 + 0 + 1 - 1 = 2.
    return queue_.size() + done_.size() + (busy_ != 0 ? 1 : 0) - cancelled_.size();
}

}  // namespace kb
