#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage_box.h"
#include "storage/db_keys.h"

namespace kb {

// What the player store is opened with. Defaults are the game's starting stock.
struct PlayerStoreConfig {
    std::filesystem::path documentsDir;
    std::string dbName = "snd";
    // Test builds empty the box at every start; a release build must never set this.
    bool testDb = false;
    std::int64_t standardCoins = 100;
    struct {
        std::int64_t reveal = 3;
        std::int64_t bomb = 2;
    } hintStartValues;
    // Build setting: the key stored numbers are scrambled with.
    std::string scrambleKey = std::string(kDefaultScrambleKey);
    std::vector<std::string> languageList = {"en", "de", "nl", "fr", "no", "da", "sv"};
};

// Everything the store calls out to. Each hook is optional; an unset hook is skipped.
struct PlayerStoreHooks {
    // Sends the analytics event category + "_" + action.
    std::function<void(const std::string& action, const std::string& category)> trackEvent;
    // The current language code; unset means "en".
    std::function<std::string()> currentLanguage;
    // Told the new amount of a counter after each change, for a copy kept elsewhere (the game
    // keeps none: its options read the stock from the store).
    std::function<void(std::int64_t)> refreshCoinsAmount;
    std::function<void(std::int64_t)> refreshBombsAmount;
    std::function<void(std::int64_t)> refreshRevealAmount;
    // Called after each change of the matching counter.
    std::function<void()> setCoins;
    std::function<void()> setBombs;
    std::function<void()> setReveals;
    // Asks the interface to show the received popup: type "coins", "bomb" or "reveal".
    std::function<void(const std::string& type, std::int64_t amount)> showPurchasePopup;
    // Asks the interface to show a transient status message.
    std::function<void(const std::string& text)> showStatus;
};

// The player record store `db`: hint stock and coins, progress per category and language, and
// named flags, kept in the storage box. Every change has reached the box when the call returns.
// Nothing throws; odd input (unknown names, missing keys) changes nothing and reads as the
// documented default. Used from the game's one event thread.
//
// How durable a commit is. Every change is committed when the call returns, and a committed
// change survives the game being killed at any moment (the kill soak proves it). It is not
// flushed to the disk at each commit: the box keeps its write-ahead log with
// synchronous=NORMAL, so an OS crash or a power cut can take back the last commits before the
// next flush, never more and never half of one; the store then opens consistent, at an earlier
// position with the matching stock. The log is flushed when the game is sent to the background
// (sync()) and when the store closes. Why: a flush per commit is made on the frame thread, and
// beside a busy disk (`stress-ng --hdd 2`, bench/store_commit.sh) it cost a solve 3.6 ms on
// average, 12 ms at the 99th percentile and up to 52 ms (three frames), against 0.02 ms and at
// most 0.07 ms without it; what it would save is the last few seconds of play before a power
// cut while the game is in front, which a player replays in those seconds. Nothing the store
// holds is bought with money.
// What the player is told when nothing of the run can be saved.
inline constexpr std::string_view kCannotSaveText = "progress cannot be saved on this device";

class PlayerStore {
  public:
    // Opens the box, empties it when `config.testDb`, and runs initializeDb(). A damaged box file
    // is kept aside and a fresh one started, tracked as ("db", "store_recovered"); a box that
    // cannot be written (read where it can be, else run in memory) is tracked as
    // ("db", "store_unavailable") and told to the player once with kCannotSaveText.
    PlayerStore(PlayerStoreConfig config, PlayerStoreHooks hooks = {});

    // The hooks, for those filled in once the interface exists.
    PlayerStoreHooks& hooks() { return hooks_; }
    // How opening the box went.
    const StorageBoxOpenReport& openReport() const { return box_.openReport(); }
    // Makes every commit so far survive an OS crash or a power cut (see above); waits for the
    // disk. False (logged) when the flush failed.
    bool sync() { return box_.sync(); }

    // The counters; a missing value reads as 0, a tampered one as 0 plus a tamper event.
    std::int64_t getCoins() const;
    std::int64_t getBombs() const;
    std::int64_t getReveals() const;

    // Add `delta` (never going below 0, saturating at the top), refresh the mirror, show the
    // received popup when delta > 0 and not `silent`, then call the counter's hook. A counter
    // the disk will not give back, or whose stored form fails its check, is left as it is
    // (logged) rather than overwritten.
    void changeCoins(std::int64_t delta, bool silent = false);
    void changeBombs(std::int64_t delta, bool silent = false);
    void changeReveals(std::int64_t delta, bool silent = false);

    // Progress of `category` (empty means "arcade"), at least 1. The score and completed score
    // are kept per current language; the bonus-completed score is shared by all languages.
    std::int64_t getScore(std::string_view category = {}) const;
    std::int64_t getCompletedScore(std::string_view category = {}) const;
    std::int64_t getBonusCompletedScore(std::string_view category = {}) const;

    // Write `value` when the current reading is below it, or always when `force` (which may
    // lower it; anything below 1 then reads as 1). Unknown categories, and without `force` a
    // record the disk will not give back or whose stored form fails its check, change nothing
    // (logged).
    void updateScore(std::string_view category, std::int64_t value = 0, bool force = false);
    void updateCompletedScore(std::string_view category, std::int64_t value = 0,
                              bool force = false);
    void updateBonusCompletedScore(std::string_view category, std::int64_t value = 0,
                                   bool force = false);

    // True exactly when `name` is a flag and its storage key holds its marker.
    bool isUnlocked(std::string_view name) const;
    // Set / clear the flag `name`, then track ("db", "unlocked_<name>") / ("db", "locked_<name>").
    // A name that is not a flag changes nothing but is still tracked.
    void unlock(std::string_view name);
    void lock(std::string_view name);

    // Writes `value` in the scrambled form under `storageKey`; nothing when either is missing.
    void updateNum(std::string_view storageKey, std::optional<std::int64_t> value);
    // Adds `delta` to the number under `storageKey` (missing reads 0), storing 0 for a negative
    // sum; nothing when either is missing or the number cannot be read or fails its check
    // (logged).
    void changeNum(std::string_view storageKey, std::optional<std::int64_t> delta);

    // Writes the starting counters and the fixed text record, each only where no value exists.
    void initializeDb();

    // Runs `changes` (calls of this store's operations) as one all-or-nothing change of the
    // box: a crash leaves every change made inside or none of them. Reads, mirrors, popups and
    // hooks inside already see each change as it is made. Returns false when the disk refused
    // the whole (kept in memory and retried with the next change, logged).
    bool batch(const std::function<void()>& changes);

    // Tells the three counters to the refresh hooks.
    void refreshStockMirrors() const;

  private:
    enum class Progress { score, completedScore, bonusCompletedScore };

    // The number under `storageKey` (0 when missing), or nothing when the read failed or the
    // stored form fails its check (tracked as tampered).
    std::optional<std::int64_t> readStored(std::string_view storageKey) const;
    // As readStored(), an unreadable number counting as 0: for showing, never for writing back.
    std::int64_t readNumber(std::string_view storageKey) const;
    std::optional<std::string> progressKey(Progress kind, std::string_view category) const;
    std::int64_t getProgress(Progress kind, std::string_view category) const;
    void updateProgress(Progress kind, std::string_view category, std::int64_t value, bool force);
    // Adds to the number under `storageKey`; false (logged, nothing written) when it cannot be
    // read.
    bool addToNumber(std::string_view storageKey, std::int64_t delta);
    // The counter after the change, or nothing when it could not be changed.
    std::optional<std::int64_t> changeCounter(std::string_view name, std::int64_t delta);
    void track(const std::string& action) const;

    PlayerStoreConfig config_;
    PlayerStoreHooks hooks_;
    StorageBox box_;
};

}  // namespace kb
