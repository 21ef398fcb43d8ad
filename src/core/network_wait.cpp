#include "core/network_wait.h"

#include <algorithm>
#include <thread>

#include "core/frame_step.h"
#include "core/game.h"
#include "core/picture_fetch.h"

namespace kb {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

using Clock = std::chrono::steady_clock;

// Settles the network, spending the real time left until `end`; stops early once `done` holds
// (a test waiting for a request to reach a host that holds it).
bool settleBy(Game& game, Clock::time_point end, const std::function<bool()>& done = {}) {
    for (;;) {
        while (!networkBacklog(game).empty()) {
            if (done && done()) return true;
            if (Clock::now() > end) return false;
            step(game, 0);
            // The transfers run on the client's thread; a short nap lets it get on with them.
            if (!networkBacklog(game).empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An answer is used once what it wrote is on disk, and using it may ask for more.
        if (!game.services.files || !game.services.files->busy()) return true;
        game.services.files->drain();
    }
}

}  // namespace

std::string NetworkBacklog::describe() const {
    auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(http, "HTTP transfer", "HTTP transfers") + ", " +
           count(social, "social answer", "social answers") +
           (pictures > 0 ? ", " + count(pictures, "picture", "pictures") : "");
}

NetworkBacklog networkBacklog(Game& game) {
    NetworkBacklog b;
    if (game.services.http) b.http = game.services.http->pendingCount();
    if (game.services.social) b.social = game.services.social->answersDue();
    b.pictures =
        game.res().pendingPictures() + (game.pictureFetcher ? game.pictureFetcher->pending() : 0);
    return b;
}

bool settleNetwork(Game& game, std::chrono::milliseconds limit) {
    return settleBy(game, Clock::now() + limit);
}

bool advanceSettled(Game& game, double ms, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    // Steps land on exact times, as a plain wait's do.
    const double target = game.stage().now() + ms;
    while (game.stage().now() < target - 1e-9) {
        if (!settleBy(game, end)) return false;
        const double now = game.stage().now();
        step(game, std::min(target, now + kFrameMs) - now);
    }
    return settleBy(game, end);
}

bool advanceSettledUntil(Game& game, const std::function<bool()>& done, double maxMs,
                         std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    const double target = game.stage().now() + maxMs;
    while (true) {
        if (!settleBy(game, end, done)) return false;
        if (done()) return true;
        if (game.stage().now() >= target - 1e-9) return false;
        step(game, std::min(kFrameMs, target - game.stage().now()));
    }
}

}  // namespace kb
