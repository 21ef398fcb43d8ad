/*
 * Builds the shared game state bare, creates its picture queue on first request and reads wall
 * time off the frame clock.
 */
#include "core/game.h"

#include <cmath>

#include "core/picture_fetch.h"
#include "platform/log.h"

namespace kb {

Game::Game(Runtime& runtime) : rt(runtime) {}

Game::~Game() = default;

PictureFetcher& Game::pictures() {
    if (!pictureFetcher) pictureFetcher = std::make_shared<PictureFetcher>(*this);
    return *pictureFetcher;
}

long long Game::nowSeconds() const {
    // The 1e-6 absorbs rounding: a clock at 2999.9999999 ms counts as 3 seconds, not 2.
    return clockEpochStart +
           static_cast<long long>(std::floor(rt.stage().scheduler().now() / 1000.0 + 1e-6));
}

void Game::print(const std::string& line) const {
    if (options.tables().releaseBuild) return;
    logLine(line);
}

}  // namespace kb
