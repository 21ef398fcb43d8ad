/*
 * Builds the player store from the option tables and connects its callbacks to the game. The
 * tables must be filled before openPlayerStore runs, because their values are copied into the
 * configuration there; until it has run, storeFlag answers false.
 */
#include "frame/store_setup.h"

#include "core/game.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/plates.h"
#include "toolkit/purchase_popup.h"
#include "toolkit/sound.h"

namespace kb {

void openPlayerStore(Game& game) {
    PlayerStoreConfig cfg;
    cfg.documentsDir = game.paths.documents;
    // A release build ignores testDb, even when the tables set it.
    cfg.testDb = game.options.tables().testDb && !game.options.tables().releaseBuild;
    cfg.standardCoins = game.options.tables().standardCoins;
    cfg.hintStartValues.reveal = game.options.tables().hintStartValues.reveal;
    cfg.hintStartValues.bomb = game.options.tables().hintStartValues.bomb;
    if (!game.options.tables().storeScrambleKey.empty())
        cfg.scrambleKey = game.options.tables().storeScrambleKey;

    PlayerStoreHooks hooks;
    // The hooks keep a raw pointer, so the game must outlive every call the store makes through
    // them.
    Game* g = &game;
    hooks.trackEvent = [g](const std::string& action, const std::string& category) {
        trackEvent(*g, action, category);
    };
    // Read at each call, so a later language change is seen.
    hooks.currentLanguage = [g] { return g->language; };
    hooks.showPurchasePopup = [g](const std::string& type, std::int64_t amount) {
        showPurchasePopup(*g, type, amount);
    };
    hooks.showStatus = [g](const std::string& text) { showStatus(*g, text); };
    game.db = std::make_shared<PlayerStore>(cfg, hooks);
    // Needs game.db, so it follows the assignment.
    game.options.readStockFrom(game.db);
}

bool storeFlag(Game& game, const std::string& name) {
    return game.db && game.db->isUnlocked(name);
}

void playStartSound(Game& game) {
    playFX(game, "correct_screen");
}

}  // namespace kb
