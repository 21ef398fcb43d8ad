#include "core/frame_step.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/game.h"
#include "core/picture_fetch.h"

namespace kb {

namespace {
constexpr double kPictureSweepMs = 250;
}  // namespace

namespace {

bool runStep(Game& game, double dtMs);

}  // namespace

bool step(Game& game, double dtMs) {
    if (!game.stepTimesMs) return runStep(game, dtMs);
    const auto start = std::chrono::steady_clock::now();
    const bool going = runStep(game, dtMs);
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    game.stepTimesMs->push_back(took);
    // A measured run keeps a player's pace, a step every 1/60 s, so the disk sees the writes
    // of a real minute in a minute; the wait is between steps, never inside one.
    if (took < dtMs)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(dtMs - took));
    return going;
}

namespace {

bool runStep(Game& game, double dtMs) {
    if (!game.rt.pumpEvents()) return false;
    // Network answers arrive between input and the clock, like any other event.
    if (game.services.http) game.services.http->poll();
    if (game.pictureFetcher) game.pictureFetcher->poll();
    if (game.services.social) game.services.social->poll();
    if (game.services.composers) game.services.composers->poll();
    if (game.services.videoAds) game.services.videoAds->poll();
    if (game.services.notifications) game.services.notifications->poll();
    // Pictures decoded off the frame arrive with the other answers.
    game.res().pollPictures();
    if (game.services.files) game.services.files->deliverFinished();
    game.rt.advance(dtMs);
    if (game.services.alerts) game.services.alerts->deliver();
    // The frame is on screen: now decode the pictures it showed only as blanks (windowed
    // start-up defers the ones under the launch image); their new pixels make the next step
    // present again.
    if (game.rt.presentIfChanged()) game.res().decodeDeferred();
    // A few times a second, give back the pixels of large pictures no screen shows any more (the
    // launch image, the photos of puzzles already solved), so memory does not grow with play.
    const double now = game.stage().scheduler().now();
    if (now - game.lastPictureSweepMs >= kPictureSweepMs) {
        game.lastPictureSweepMs = now;
        game.res().releaseUnusedPictures(game.stage().root());
    }
    // The settings changed during this step go to the disk together, off the frame thread.
    if (game.services.files) game.services.files->endOfStep();
    return true;
}

}  // namespace

double idleMs(Game& game) {
    if (game.rt.hasUnpresentedChanges()) return 0;
    const Scheduler& s = game.stage().scheduler();
    double idle = std::max(0.0, s.nextWorkAt() - s.now());
    // An answer on its way is only seen by a step's poll: look once a frame until it is in.
    if ((game.services.http && game.services.http->pendingCount() > 0) ||
        (game.services.social && game.services.social->busy()) ||
        (game.services.composers && game.services.composers->busy()) ||
        (game.services.videoAds && game.services.videoAds->busy()) ||
        (game.services.files && game.services.files->busy()))
        idle = std::min(idle, 1000.0 / 60.0);
    // So is a picture on its way: queued, downloading or being decoded off the frame.
    if (game.res().pendingPictures() > 0 ||
        (game.pictureFetcher && game.pictureFetcher->pending() > 0))
        idle = std::min(idle, 1000.0 / 60.0);
    // A reminder due while the game runs wakes the loop when its time comes.
    if (game.services.notifications && !game.services.notifications->scheduled().empty()) {
        const long long due = game.services.notifications->scheduled().front().dueAt;
        idle = std::min(idle, std::max(0.0, static_cast<double>(due - game.nowSeconds()) * 1000));
    }
    return idle;
}

}  // namespace kb
