/*
 * Gives store tests a directory of their own and a store whose hooks write into the fixture's
 * members. A test opens the store, clears the records of the set-up with forget, acts, and then
 * compares the lists. Amount refreshes, set hooks and popups share one list that shows their
 * order, while events and statuses have separate ones.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/player_store.h"
#include "storage/test_dir.h"

namespace kb::testing {

// A player store in a fresh documents directory with every hook recorded: events as
// "category_action", popups as "type amount", and the order of all hook calls.
class PlayerStoreFixture : public ::testing::Test {
  protected:
    PlayerStoreConfig config(bool testDb = false) const {
        PlayerStoreConfig config;
        config.documentsDir = dir.path();
        config.testDb = testDb;
        return config;
    }

    PlayerStoreHooks recordingHooks() {
        PlayerStoreHooks hooks;
        hooks.trackEvent = [this](const std::string& action, const std::string& category) {
            events.push_back(category + "_" + action);
        };
        hooks.currentLanguage = [this] { return language; };
        hooks.refreshCoinsAmount = [this](std::int64_t n) {
            coinsAmount = n;
            calls.push_back("coinsAmount");
        };
        hooks.refreshBombsAmount = [this](std::int64_t n) {
            bombsAmount = n;
            calls.push_back("bombsAmount");
        };
        hooks.refreshRevealAmount = [this](std::int64_t n) {
            revealAmount = n;
            calls.push_back("revealAmount");
        };
        hooks.setCoins = [this] { calls.push_back("setCoins"); };
        hooks.setBombs = [this] { calls.push_back("setBombs"); };
        hooks.setReveals = [this] { calls.push_back("setReveals"); };
        hooks.showStatus = [this](const std::string& text) { statuses.push_back(text); };
        hooks.showPurchasePopup = [this](const std::string& type, std::int64_t amount) {
            popups.push_back(type + " " + std::to_string(amount));
            calls.push_back("popup");
        };
        return hooks;
    }

    // (Re)opens the store, as a new start of the game would.
    PlayerStore& open(bool testDb = false) {
        // The old store has to close first: make_unique would otherwise open the new one while the
        // old still held the box. References from an earlier call end here.
        store.reset();
        store = std::make_unique<PlayerStore>(config(testDb), recordingHooks());
        return *store;
    }

    // The mirrored amounts, the language and the store itself stay as they are.
    void forget() {
        statuses.clear();
        events.clear();
        popups.clear();
        calls.clear();
    }

    TestDir dir;
    std::string language = "en";
    std::vector<std::string> events;
    std::vector<std::string> popups;
    std::vector<std::string> statuses;
    std::vector<std::string> calls;
    // Counters stop at zero, so -1 shows that no refresh has arrived yet.
    std::int64_t coinsAmount = -1;
    std::int64_t bombsAmount = -1;
    std::int64_t revealAmount = -1;
    // Declared last and so destroyed first, while the directory and the lists its hooks use still
    // exist.
    std::unique_ptr<PlayerStore> store;
};

}  // namespace kb::testing
