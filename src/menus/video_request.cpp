/*
 * Runs one request for a bonus video, from the loader and cancel button to the end of the video or
 * a failure. start() registers onEvent() with the ad service and asks for a video; while none is
 * ready, onEvent() has ask() repeated by a timer until the loader's time is up. Each way out goes
 * through finish(), which reports the end once, and only a video played to its end also calls
 * onEnded_.
 */
#include "menus/video_request.h"

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/buttons.h"
#include "toolkit/plates.h"

namespace kb {

VideoRequest::VideoRequest(Game& game, std::function<void()> onEnded, std::function<void()> onOver)
    : game_(game), onEnded_(std::move(onEnded)), onOver_(std::move(onOver)) {}

// The request must be owned by a shared pointer. Without an ad service onOver_ is called before
// start() returns.
void VideoRequest::start() {
    Game& game = game_;
    if (!game.services.videoAds) {
        game.print("bonus video: this run has no video-ad service");
        finish();
        return;
    }
    startedAt_ = game.stage().now();
    LoaderShowOptions lo;
    lo.text = game.lang->get("loading_video");
    lo.autoHideMs = kVideoRequestLimitMs;
    loader::show(game, lo);

    std::weak_ptr<VideoRequest> self = weak_from_this();
    ButtonOptions b;
    b.txt = makeUppercase(game.lang->get("cancel_video_load"));
    b.txtSize = 52;
    b.color = Color::rgb(255, 255, 255);
    b.bgcolor = Color::rgb(255, 150, 0);
    b.xWholeScaler = b.yWholeScaler = 0.4;
    b.func = [self] {
        if (auto r = self.lock()) r->cancel();
    };
    auto button = createButton(game, b);
    button->name = "videocancel";
    button->x = game.device.cx;
    button->y = game.device.cy + 120;
    // Above the loader, which sits on top of the stage.
    game.stage().root().insert(button);
    cancelButton_ = button;

    // Registered before the first ask(), so its answer finds a listener. Events arriving after the
    // request is gone are dropped.
    game.services.videoAds->init(game.options.tables().vungleAppId, [self](const VideoAdEvent& e) {
        if (auto r = self.lock()) r->onEvent(e);
    });
    ask();
}

// A retry timer may fire after the request has ended; over_ stops it here.
void VideoRequest::ask() {
    if (over_ || !game_.services.videoAds) return;
    game_.services.videoAds->showVideo();
}

// Doesn't finish the request: an ask is still pending, and its next "no video" answer ends it
// silently.
void VideoRequest::cancel() {
    cancelled_ = true;
    hideLoaderAndButton();
}

void VideoRequest::onEvent(const VideoAdEvent& e) {
    if (over_) return;
    Game& game = game_;
    if (e.phase == VideoAdPhase::Start && e.isError && e.error == kNoVideoReady) {
        if (cancelled_) {
            cancelled_ = false;
            finish();
            return;
        }
        // Never ask past the loader's limit: by then the player sees no loader any more.
        if (game.stage().now() + kVideoRetryMs >= startedAt_ + kVideoRequestLimitMs) {
            game.print("bonus video: no video within the loader's time");
            hideLoaderAndButton();
            tellNoVideo();
            finish();
            return;
        }
        std::weak_ptr<VideoRequest> self = weak_from_this();
        game.stage().root().after(kVideoRetryMs, [self] {
            if (auto r = self.lock()) r->ask();
        });
        return;
    }
    if (e.isError) {
        game.print("bonus video: " + e.error);
        hideLoaderAndButton();
        // A video that broke off pays nothing either; a player who cancelled asked for nothing.
        if (!cancelled_) tellNoVideo();
        finish();
        return;
    }
    if (e.phase == VideoAdPhase::View) {
        hideLoaderAndButton();
    } else if (e.phase == VideoAdPhase::End) {
        hideLoaderAndButton();
        // Copied first: finish() lets go of the owner that holds this request.
        auto ended = onEnded_;
        finish();
        if (ended) ended();
    }
}

void VideoRequest::tellNoVideo() {
    if (game_.lang) showStatus(game_, game_.lang->get("video_none"));
}

// May run repeatedly: once the button is gone, the empty reference skips its removal.
void VideoRequest::hideLoaderAndButton() {
    loader::hide(game_);
    if (auto b = cancelButton_.lock()) b->removeSelf();
    cancelButton_.reset();
}

void VideoRequest::finish() {
    if (over_) return;
    // Set before the callback, so a nested finish() or a late event returns at once. The callback
    // is copied because it may release this request.
    over_ = true;
    auto over = onOver_;
    if (over) over();
}

}  // namespace kb
