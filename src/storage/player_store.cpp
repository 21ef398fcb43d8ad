/*
 * Keeps the player's stock, puzzle positions and unlock flags in a storage box, with numbers
 * scrambled and flags stored as marker texts. Public names are first turned into storage keys, and
 * a name without one is not kept. Reading tells a missing number, which is 0, from one that cannot
 * be read back; changes that build on the old value stop at the latter, so they do not overwrite
 * real progress. Stock changes then report the resulting amount through whichever hooks are set.
 */
#include "storage/player_store.h"

#include <algorithm>
#include <limits>

#include "platform/log.h"
#include "storage/scrambled_number.h"

namespace kb {

namespace {

constexpr std::string_view kDefaultCategory = "arcade";

// Counters saturate rather than wrap, so no grant can turn the stock negative.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    // Tested before adding, because signed overflow is undefined. With a at the maximum less 5 and
    // b at 10, a is above the maximum less 10, so the maximum is returned.
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return a + b;
}

// The result is a view of the literal or of the caller's text, so it must not outlive the latter.
std::string_view orDefaultCategory(std::string_view category) {
    return category.empty() ? kDefaultCategory : category;
}

std::string recordName(std::string_view prefix, std::string_view category) {
    std::string name(prefix);
    name += category;
    return name;
}

}  // namespace

// The box is built from config_, not from the moved parameter, which requires config_ to be
// declared before box_ in the class.
PlayerStore::PlayerStore(PlayerStoreConfig config, PlayerStoreHooks hooks)
    : config_(std::move(config)),
      hooks_(std::move(hooks)),
      box_(config_.documentsDir, config_.dbName) {
    switch (box_.openReport().state) {
        case StorageBoxOpenReport::State::opened:
            break;
        case StorageBoxOpenReport::State::recovered:
            track("store_recovered");
            break;
        case StorageBoxOpenReport::State::readOnly:
        case StorageBoxOpenReport::State::memoryOnly:
            track("store_unavailable");
            // The player would otherwise find every solve of this run gone at the next start.
            if (hooks_.showStatus) hooks_.showStatus(std::string(kCannotSaveText));
            break;
    }
    for (const auto& code : config_.languageList) {
        if (!dbLanguageKey(code)) {
            logLine("player store: language \"" + code +
                    "\" has no storage key; its progress "
                    "cannot be kept");
        }
    }
    // Has to come between opening the box and filling it: the start values then go into an empty
    // box. The other way round they would be wiped.
    if (config_.testDb) box_.clear();
    initializeDb();
}

void PlayerStore::track(const std::string& action) const {
    if (hooks_.trackEvent) hooks_.trackEvent(action, "db");
}

// Zero and nothing mean different things here. An absent number is a real 0 that can be added to;
// an empty result means there is a value that must be left alone.
std::optional<std::int64_t> PlayerStore::readStored(std::string_view storageKey) const {
    const StorageBox::Read stored = box_.read(storageKey);
    if (stored.state == StorageBox::Read::State::failed) return std::nullopt;
    if (stored.state == StorageBox::Read::State::absent) return 0;
    // Takes the same storage key and scrambling key that updateNum wrote with.
    const auto value = unscrambleNumber(stored.value, storageKey, config_.scrambleKey);
    if (!value) {
        // Not ours to overwrite either: under another scrambling key it may be the player's
        // real progress.
        logLine("player store: a stored number failed its check; it reads as 0 and is kept");
        track("tampered");
        return std::nullopt;
    }
    return *value;
}

// For showing and comparing only. It turns an unreadable number into 0, so a change must start
// from readStored instead.
std::int64_t PlayerStore::readNumber(std::string_view storageKey) const {
    return readStored(storageKey).value_or(0);
}

// Writes without looking at what is there; callers that must respect the old value check it first.
// An empty key or a missing value changes nothing.
void PlayerStore::updateNum(std::string_view storageKey, std::optional<std::int64_t> value) {
    if (storageKey.empty() || !value) return;
    box_.set(storageKey, scrambleNumber(*value, storageKey, config_.scrambleKey));
}

bool PlayerStore::addToNumber(std::string_view storageKey, std::int64_t delta) {
    // Adding to a value the disk would not give back would overwrite the player's real stock.
    const auto current = readStored(storageKey);
    if (!current) {
        logLine("player store: a change was dropped because its number could not be read back");
        return false;
    }
    // The sum is kept from overflowing first and then from going below zero: 30 coins less 50
    // gives -20 and is stored as 0. That still counts as a change, so the result is true.
    const std::int64_t sum = saturatingAdd(*current, delta);
    updateNum(storageKey, std::max<std::int64_t>(sum, 0));
    return true;
}

// Takes a storage key as it is, while changeCounter takes a public name and looks the key up.
void PlayerStore::changeNum(std::string_view storageKey, std::optional<std::int64_t> delta) {
    if (storageKey.empty() || !delta) return;
    addToNumber(storageKey, *delta);
}

std::optional<std::int64_t> PlayerStore::changeCounter(std::string_view name, std::int64_t delta) {
    // The key is used without a test, so `name` must be one that dbid knows, like the three stock
    // counters.
    const auto key = dbid(name);
    if (!addToNumber(*key, delta)) return std::nullopt;
    // Read back after the write, so the caller gets the amount after clamping and not simply old
    // plus delta.
    return readNumber(*key);
}

std::int64_t PlayerStore::getCoins() const {
    return readNumber(*dbid("coins"));
}
std::int64_t PlayerStore::getBombs() const {
    return readNumber(*dbid("bombs"));
}
std::int64_t PlayerStore::getReveals() const {
    return readNumber(*dbid("reveals"));
}

void PlayerStore::changeCoins(std::int64_t delta, bool silent) {
    const auto changed = changeCounter("coins", delta);
    // Nothing changed, so there is nothing to show or report.
    if (!changed) return;
    const std::int64_t amount = *changed;
    if (hooks_.refreshCoinsAmount) hooks_.refreshCoinsAmount(amount);
    // The popup is given the amount granted, the refresh hook the new total. Spending and silent
    // grants show no popup.
    if (delta > 0 && !silent && hooks_.showPurchasePopup) hooks_.showPurchasePopup("coins", delta);
    if (hooks_.setCoins) hooks_.setCoins();
}

void PlayerStore::changeBombs(std::int64_t delta, bool silent) {
    const auto changed = changeCounter("bombs", delta);
    if (!changed) return;
    const std::int64_t amount = *changed;
    // The counter is called "bombs" but the popup is asked for "bomb". It also comes before the
    // refresh here, while for coins it comes after.
    if (delta > 0 && !silent && hooks_.showPurchasePopup) hooks_.showPurchasePopup("bomb", delta);
    if (hooks_.refreshBombsAmount) hooks_.refreshBombsAmount(amount);
    if (hooks_.setBombs) hooks_.setBombs();
}

void PlayerStore::changeReveals(std::int64_t delta, bool silent) {
    const auto changed = changeCounter("reveals", delta);
    if (!changed) return;
    const std::int64_t amount = *changed;
    if (delta > 0 && !silent && hooks_.showPurchasePopup) {
        hooks_.showPurchasePopup("reveal", delta);
    }
    if (hooks_.refreshRevealAmount) hooks_.refreshRevealAmount(amount);
    if (hooks_.setReveals) hooks_.setReveals();
}

std::optional<std::string> PlayerStore::progressKey(Progress kind,
                                                    std::string_view category) const {
    // Replaced before the key is built, so an empty category and "arcade" share one record.
    category = orDefaultCategory(category);
    const char* prefix = kind == Progress::score            ? "score_"
                         : kind == Progress::completedScore ? "completedscore_"
                                                            : "completedscorebonus_";
    const auto recordKey = dbid(recordName(prefix, category));
    if (!recordKey) {
        logLine("player store: no progress is kept for the category \"" + std::string(category) +
                "\"");
        return std::nullopt;
    }
    std::string key(*recordKey);
    // Returned before the language is added: bonus progress is one record for all languages, while
    // the other two kinds have one per language.
    if (kind == Progress::bonusCompletedScore) return key;

    const std::string language = hooks_.currentLanguage ? hooks_.currentLanguage() : "en";
    // A language needs both a place in the configured list and a storage key. Without the hook
    // "en" is assumed, and it must pass the same test.
    const bool listed = std::find(config_.languageList.begin(), config_.languageList.end(),
                                  language) != config_.languageList.end();
    const auto languageKey = dbLanguageKey(language);
    if (!listed || !languageKey) {
        // Keeping it under another language's key would mix two players' progress.
        logLine("player store: no progress is kept for the language \"" + language + "\"");
        return std::nullopt;
    }
    key += *languageKey;
    return key;
}

std::int64_t PlayerStore::getProgress(Progress kind, std::string_view category) const {
    const auto key = progressKey(kind, category);
    // A category or language that is not kept reads like a fresh start.
    if (!key) return 1;
    // Positions count from 1; a missing, zero or (forced) lower value reads as the first one.
    return std::max<std::int64_t>(readNumber(*key), 1);
}

void PlayerStore::updateProgress(Progress kind, std::string_view category, std::int64_t value,
                                 bool force) {
    const auto key = progressKey(kind, category);
    if (!key) return;
    if (force) {
        // Forcing skips the read, so it can lower a position and also replaces a number that could
        // not be read back.
        updateNum(*key, value);
        return;
    }
    // A position the disk would not give back might be higher; writing would lower it.
    const auto current = readStored(*key);
    if (!current) {
        logLine("player store: progress was left as it is because it could not be read");
        return;
    }
    // With 7 stored, 5 is ignored and 9 is written. With nothing stored, 1 is not written either,
    // as getProgress already answers 1 for a missing number.
    if (std::max<std::int64_t>(*current, 1) < value) updateNum(*key, value);
}

std::int64_t PlayerStore::getScore(std::string_view category) const {
    return getProgress(Progress::score, category);
}
std::int64_t PlayerStore::getCompletedScore(std::string_view category) const {
    return getProgress(Progress::completedScore, category);
}
std::int64_t PlayerStore::getBonusCompletedScore(std::string_view category) const {
    return getProgress(Progress::bonusCompletedScore, category);
}

void PlayerStore::updateScore(std::string_view category, std::int64_t value, bool force) {
    updateProgress(Progress::score, category, value, force);
}
void PlayerStore::updateCompletedScore(std::string_view category, std::int64_t value, bool force) {
    updateProgress(Progress::completedScore, category, value, force);
}
void PlayerStore::updateBonusCompletedScore(std::string_view category, std::int64_t value,
                                            bool force) {
    updateProgress(Progress::bonusCompletedScore, category, value, force);
}

bool PlayerStore::isUnlocked(std::string_view name) const {
    if (name.empty()) return false;
    const auto key = dbid(name);
    if (!key) return false;
    const auto marker = dbkeys(*key);
    // The stored text must equal the marker for this key. Any other content counts as locked, and
    // so does a name without a key or marker.
    return marker && box_.get(*key) == *marker;
}

// Only flag names act on the box: the key of a counter has no marker, and writing or removing
// it here would wipe the player's stock.
void PlayerStore::unlock(std::string_view name) {
    if (const auto key = dbid(name)) {
        if (const auto marker = dbkeys(*key)) box_.set(*key, *marker);
    }
    // Tracked on every call, also when the name had no flag to write.
    track("unlocked_" + std::string(name));
}

void PlayerStore::lock(std::string_view name) {
    if (const auto key = dbid(name); key && dbkeys(*key)) box_.remove(*key);
    track("locked_" + std::string(name));
}

void PlayerStore::initializeDb() {
    auto startWith = [&](std::string_view name, std::int64_t value) {
        const auto key = *dbid(name);
        // Runs at every start, so it must not touch a number that exists: a player who spent
        // everything keeps 0 and is not given the start amount again.
        box_.setIfAbsent(key, scrambleNumber(value, key, config_.scrambleKey));
    };
    startWith("coins", config_.standardCoins);
    startWith("bombs", config_.hintStartValues.bomb);
    startWith("reveals", config_.hintStartValues.reveal);
    box_.setIfAbsent(kFixedRecordKey, kFixedRecordText);
}

bool PlayerStore::batch(const std::function<void()>& changes) {
    return box_.batch(changes);
}

void PlayerStore::refreshStockMirrors() const {
    // Sends the current amounts to the display without popups or the set hooks. A number that
    // cannot be read shows as 0.
    if (hooks_.refreshCoinsAmount) hooks_.refreshCoinsAmount(getCoins());
    if (hooks_.refreshBombsAmount) hooks_.refreshBombsAmount(getBombs());
    if (hooks_.refreshRevealAmount) hooks_.refreshRevealAmount(getReveals());
}

}  // namespace kb
