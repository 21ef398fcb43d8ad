#pragma once

// The video-ad service: plays a rewarded video and tells the game when one started, when the
// player has seen it and when it ended. The game asks for a video; the answer always comes as
// events on a later poll, never inside the call that asked.

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace kb {

enum class VideoAdPhase { Start, View, End };

struct VideoAdEvent {
    VideoAdPhase phase = VideoAdPhase::Start;
    bool isError = false;
    // Why it failed: kNoVideoReady on a start event means the service has nothing to show yet.
    std::string error;
};

inline constexpr const char* kNoVideoReady = "no video ready";

using VideoAdListener = std::function<void(const VideoAdEvent&)>;

class VideoAds {
  public:
    virtual ~VideoAds() = default;
    // Starts the service for `appId` (again: only the listener changes). Every event from now
    // on goes to `listener`.
    virtual void init(const std::string& appId, VideoAdListener listener) = 0;
    // Asks for a video. Without one ready the answer is a start event with kNoVideoReady.
    virtual void showVideo() = 0;
    // Delivers the events that are due. Called once a frame; never blocks.
    virtual void poll();
    // True while an event waits for the next poll, so the frame loop must not sleep.
    virtual bool busy() const { return !queue_.empty(); }

  protected:
    void queue(VideoAdEvent e) { queue_.push_back(std::move(e)); }
    void deliver(const VideoAdEvent& e) {
        if (listener_) listener_(e);
    }
    VideoAdListener listener_;

  private:
    std::deque<VideoAdEvent> queue_;
};

// The desktop has no ad network: every request is answered "no video ready".
std::unique_ptr<VideoAds> createDesktopVideoAds();

// The headless service, driven by tests and the harness's script. A request finds a video only
// after ready(); the video then plays until viewed(), ended() or error() say otherwise.
class ScriptedVideoAds final : public VideoAds {
  public:
    void init(const std::string& appId, VideoAdListener listener) override;
    void showVideo() override;

    // Script. The next request starts a video (one video per ready()).
    void ready() { ready_ = true; }
    // The playing video was seen / ended / broke off with an error. False (nothing sent) when
    // no video is playing. The event is delivered at once.
    bool viewed();
    bool ended();
    bool error();

    bool playing() const { return playing_; }
    std::string appId;
    int requests = 0;  // showVideo() calls so far

  private:
    bool ready_ = false, playing_ = false;
};

}  // namespace kb
