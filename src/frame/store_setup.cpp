#include "frame/store_setup.h"

#include "frame/game.h"

namespace kb {

void openPlayerStore(Game& game) {
    game.print("seam: player store (not built yet)");
}

void refreshStockMirrors(Game& game) {
    game.options.coinsAmount = game.options.standardCoins;
    game.options.bombsAmount = game.options.hintStartValues.bomb;
    game.options.revealAmount = game.options.hintStartValues.reveal;
}

bool storeFlag(Game&, const std::string&) {
    return false;
}

void playStartSound(Game& game) {
    game.rt.audio().play("sound/correct_screen.mp3");
}

}  // namespace kb
