#pragma once

// The rewarded video of the "vungle" bonus action: the loader with its cancel button while the
// video-ad service looks for a video, asking again every second but never past the loader's
// own limit, and the reward once a video has ended.

#include <functional>
#include <memory>

#include "engine/node.h"
#include "platform/video_ads.h"

namespace kb {

struct Game;

// How long the request keeps asking: the loader hides itself after this time, and a status
// message says that no video is available now.
inline constexpr double kVideoRequestLimitMs = 20000;
inline constexpr double kVideoRetryMs = 1000;

class VideoRequest : public std::enable_shared_from_this<VideoRequest> {
  public:
    // `onEnded` runs once when a video has ended (the reward); `onOver` once when the request is
    // over, however it ended.
    VideoRequest(Game& game, std::function<void()> onEnded, std::function<void()> onOver);
    // Shows the loader and the cancel button and asks the service for a video. Without a
    // video-ad service the request is over at once (logged).
    void start();
    // The cancel button: marks the request cancelled and hides loader and button. A video that
    // the service starts after this still pays when it ends.
    void cancel();
    bool cancelled() const { return cancelled_; }
    bool over() const { return over_; }
    // The cancel button while it is shown.
    NodeRef cancelButton() const { return cancelButton_; }

  private:
    void ask();
    void onEvent(const VideoAdEvent& e);
    void hideLoaderAndButton();
    // The loader went without a video: "video_none" says so, so the player is not left
    // guessing.
    void tellNoVideo();
    void finish();

    Game& game_;
    std::function<void()> onEnded_, onOver_;
    bool cancelled_ = false, over_ = false;
    double startedAt_ = 0;
    NodeRef cancelButton_;
};

}  // namespace kb
