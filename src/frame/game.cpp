#include "frame/game.h"

#include <cmath>

#include "content/catalogue.h"
#include "content/lang.h"
#include "platform/log.h"
#include "storage/property_bag.h"

namespace kb {

// Empty texts and catalogue until start-up loads them, so no screen ever meets a null table.
Game::Game(Runtime& runtime)
    : rt(runtime), lang(std::make_shared<Lang>()), catalogue(std::make_shared<Catalogue>()) {}

Game::~Game() = default;

long long Game::nowSeconds() const {
    return clockEpochStart +
           static_cast<long long>(std::floor(rt.stage().scheduler().now() / 1000.0 + 1e-6));
}

void Game::print(const std::string& line) const {
    if (options.releaseBuild) return;
    logLine(line);
}

}  // namespace kb
