/*
 * Answers requests for a video with events: showVideo only queues its answer for poll, while the
 * scripted viewed, ended and error deliver theirs at once.
 */
#include "platform/video_ads.h"

namespace kb {

void VideoAds::poll() {
    // Events queued by a listener run on the next poll, so one poll always ends.
    std::deque<VideoAdEvent> due;
    // Delivering straight from queue_ would let a listener's showVideo grow the deque under the
    // loop and invalidate its iterators.
    due.swap(queue_);
    for (const VideoAdEvent& e : due) deliver(e);
}

namespace {

class DesktopVideoAds final : public VideoAds {
  public:
    void init(const std::string&, VideoAdListener listener) override {
        listener_ = std::move(listener);
    }
    void showVideo() override { queue({VideoAdPhase::Start, true, kNoVideoReady}); }
};

}  // namespace

std::unique_ptr<VideoAds> createDesktopVideoAds() {
    return std::make_unique<DesktopVideoAds>();
}

void ScriptedVideoAds::init(const std::string& id, VideoAdListener listener) {
    appId = id;
    listener_ = std::move(listener);
}

void ScriptedVideoAds::showVideo() {
    ++requests;
    // A request made during playback gets the error answer and leaves ready_ untouched.
    if (ready_ && !playing_) {
        ready_ = false;
        playing_ = true;
        queue({VideoAdPhase::Start, false, ""});
    } else {
        queue({VideoAdPhase::Start, true, kNoVideoReady});
    }
}

bool ScriptedVideoAds::viewed() {
    if (!playing_) return false;
    deliver({VideoAdPhase::View, false, ""});
    return true;
}

bool ScriptedVideoAds::ended() {
    if (!playing_) return false;
    // Cleared before delivery, so a listener may request the next video from inside the End event.
    playing_ = false;
    deliver({VideoAdPhase::End, false, ""});
    return true;
}

bool ScriptedVideoAds::error() {
    if (!playing_) return false;
    playing_ = false;
    deliver({VideoAdPhase::End, true, "video failed"});
    return true;
}

}  // namespace kb
