#pragma once

// Every picture the game downloads from a server (the promotion picture, the carousel icons,
// the friends' pictures) takes this one path. The browser page's puzzle photos are the game's
// own files, fetched from the page's own folder by the page (platform/late_assets.h); they join
// the path at step 4, decoded through Resources::requestPicture like any other:
//
//   1. only an https address is fetched; anything else is refused and logged;
//   2. at most kPictureDownloadsAtOnce downloads run at once, the rest wait their turn in the
//      order asked, and each one's time limit runs from its own start;
//   3. the answer goes to an incoming file beside `file` (".<name>.tmp-iNNNNN", which the
//      start-up's sweep of stale temporary files removes), capped at `maxBytes`, and is kept
//      only when its header passes the picture check (PNG or JPEG, at most 4096 pixels a side
//      and 16 million in all) — nothing is decoded to decide that;
//   4. the incoming file is decoded once, off the frame (Resources::requestPicture), scaled
//      down to twice the drawn size when it is more, and only when that worked is it moved over
//      `file`, so a broken answer never replaces a good picture and the texture the caller is
//      handed is the one shown — never decoded a second time to check it.
//
// Answers arrive from poll(), which the frame calls once a frame, never inside fetch().

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/resources.h"
#include "platform/http_client.h"

namespace kb {

struct Game;

inline constexpr int kPictureDownloadsAtOnce = 4;

struct PictureFetch {
    std::string url;                // https only
    std::filesystem::path file;     // where the picture is kept (absolute)
    double drawnW = 0, drawnH = 0;  // the size it is drawn at, in points (0: not known)
    std::size_t maxBytes = kPictureBodyLimit;
};

struct PictureFetched {
    // The picture, decoded and in place at `file`; nothing when any step failed, and then the
    // file that was there before is untouched.
    std::optional<TextureInfo> picture;
    long status = 0;  // the HTTP status, 0 when none arrived
    std::string why;  // the reason, when there is no picture (for the log)
};

// A fetch on its way. Destroying or cancelling it drops its answer (a download already running
// still ends and keeps its picture, for the next time it is asked for); detach() lets it run to
// its end with nobody holding it.
class PictureFetchCall {
  public:
    struct Slot {
        std::function<void(const PictureFetched&)> done;
    };
    PictureFetchCall() = default;
    explicit PictureFetchCall(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    PictureFetchCall(PictureFetchCall&&) noexcept = default;
    PictureFetchCall& operator=(PictureFetchCall&& other) noexcept {
        if (this != &other) cancel(), slot_ = std::move(other.slot_);
        return *this;
    }
    ~PictureFetchCall() { cancel(); }
    void cancel() {
        if (slot_) slot_->done = nullptr;
        slot_.reset();
    }
    void detach() { slot_.reset(); }
    bool pending() const { return slot_ && slot_->done; }

  private:
    std::shared_ptr<Slot> slot_;
};

// The game's one queue of picture downloads (Game::pictures()).
class PictureFetcher : public std::enable_shared_from_this<PictureFetcher> {
  public:
    explicit PictureFetcher(Game& game) : game_(game) {}

    // Starts (or queues) the fetch; `done` runs once, from poll() or from the HTTP client's and
    // the picture decoder's polls, with the picture or the reason there is none. Without an
    // HTTP client every fetch fails.
    PictureFetchCall fetch(PictureFetch request, std::function<void(const PictureFetched&)> done);
    // Starts queued downloads while fewer than kPictureDownloadsAtOnce run, and answers the
    // refused ones. Never waits.
    void poll();
    // Fetches asked for and not yet answered (cancelled ones that still download included, as
    // they still hold a connection).
    std::size_t pending() const {
        return queue_.size() + refused_.size() + static_cast<std::size_t>(running_ + decoding_);
    }
    // Downloads running now (at most kPictureDownloadsAtOnce).
    int running() const { return running_; }

  private:
    struct Entry {
        PictureFetch request;
        std::shared_ptr<PictureFetchCall::Slot> slot;
        PictureFetched refusal;
    };
    void start(Entry entry);
    void finish(const std::shared_ptr<PictureFetchCall::Slot>& slot, const PictureFetched& r);

    Game& game_;
    std::deque<Entry> queue_;
    std::deque<Entry> refused_;
    int running_ = 0;   // downloads under way
    int decoding_ = 0;  // downloads that ended and are being decoded
    unsigned long long incoming_ = 0;
};

}  // namespace kb
