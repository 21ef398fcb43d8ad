/*
 * Derives wall-clock seconds from the frame scheduler's time and mutes debug prints in release
 * builds.
 */
#include "core/game.h"

#include <cmath>

#include "platform/log.h"

namespace kb {

Game::Game(Runtime& runtime) : rt(runtime) {}

Game::~Game() = default;

long long Game::nowSeconds() const {
    // The 1e-6 absorbs rounding: 2999.9999999 ms counts as 3 seconds, not 2.
    return clockEpochStart +
           static_cast<long long>(std::floor(rt.stage().scheduler().now() / 1000.0 + 1e-6));
}

void Game::print(const std::string& line) const {
    if (options.tables().releaseBuild) return;
    logLine(line);
}

}  // namespace kb
