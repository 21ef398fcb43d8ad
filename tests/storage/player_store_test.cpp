/*
 * Tests the player store through its public calls and, beside it, through a second connection to
 * the same box that shows or alters the raw records. The tests cover the starting stock, the order
 * of hook calls, rising progress, flags and what happens when records or the whole file cannot be
 * read or written. A rule runs through the failure cases: a record that cannot be understood may
 * read as a default, but a change must leave its bytes alone. The last tests check the number
 * scrambling and the key table on their own, without a store.
 */
#include "storage/player_store.h"

#include <sqlite3.h>

#include <cctype>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helpers/file_permissions.h"

#include "platform/atomic_file.h"
#include "platform/storage_box.h"
#include "storage/db_keys.h"
#include "storage/log_capture.h"
#include "storage/player_store_fixture.h"
#include "storage/scrambled_number.h"

namespace kb {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;

// Each code needs a "lang_" entry in the key table, which the key tests at the end check.
const std::vector<std::string> kLanguages = {"en", "de", "nl", "fr", "no", "da", "sv"};

std::vector<std::string> flagNames() {
    std::vector<std::string> names;
    // A marker is the text that stands for a set flag, so an entry without one is not a flag.
    for (const auto& entry : kDbKeyTable) {
        if (!entry.marker.empty()) names.emplace_back(entry.name);
    }
    return names;
}

// A score record's key is the category's 20 characters followed by the language's two digits,
// which gives each language its own record. Both names must be in the table, since the results are
// dereferenced unchecked.
std::string scoreKey(const std::string& language) {
    return std::string(*dbid("score_arcade")) + std::string(*dbid("lang_" + language));
}

class PlayerStoreTest : public testing::PlayerStoreFixture {
  protected:
    // A second connection to the same box, to see or shape what is stored.
    StorageBox rawBox() const { return StorageBox(dir.path(), "snd"); }
};

TEST_F(PlayerStoreTest, FreshInstallHasTheStartingStockAndNothingElse) {
    auto& db = open();
    EXPECT_EQ(db.getCoins(), 100);
    EXPECT_EQ(db.getBombs(), 2);
    EXPECT_EQ(db.getReveals(), 3);
    // The language hook reads this member, so assigning it switches the records that the next
    // calls use.
    for (const auto& code : kLanguages) {
        language = code;
        EXPECT_EQ(db.getScore("arcade"), 1) << code;
        EXPECT_EQ(db.getCompletedScore("arcade"), 1) << code;
    }
    EXPECT_EQ(db.getBonusCompletedScore("arcade"), 1);
    for (const auto& flag : flagNames()) EXPECT_FALSE(db.isUnlocked(flag)) << flag;
    EXPECT_EQ(rawBox().get("A1"), std::string(kFixedRecordText));
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(PlayerStoreTest, SecondStartKeepsEverythingAndTestBuildsStartOver) {
    {
        auto& db = open();
        // The reference is valid until the next open(), which destroys this store; the blocks keep
        // it from being used after that.
        db.changeCoins(-30);
        db.changeBombs(5, true);
        db.updateScore("arcade", 9);
        db.unlock("first_play");
    }
    {
        auto& db = open();
        EXPECT_EQ(db.getCoins(), 70);
        EXPECT_EQ(db.getBombs(), 7);
        EXPECT_EQ(db.getReveals(), 3);
        EXPECT_EQ(db.getScore("arcade"), 9);
        EXPECT_TRUE(db.isUnlocked("first_play"));
    }
    // The same directory still holds 70 coins and score 9, yet the test build starts from the
    // fresh values.
    auto& db = open(/*testDb=*/true);
    EXPECT_EQ(db.getCoins(), 100);
    EXPECT_EQ(db.getBombs(), 2);
    EXPECT_EQ(db.getScore("arcade"), 1);
    EXPECT_FALSE(db.isUnlocked("first_play"));
}

// Member pointers let one table drive the three counters through the same steps.
struct ChangeCase {
    const char* what;
    std::int64_t startBombs;  // stock before the change (bombs; coins and reveals as started)
    void (PlayerStore::*change)(std::int64_t, bool);
    std::int64_t delta;
    bool silent;
    std::int64_t (PlayerStore::*read)() const;
    std::int64_t expected;
    std::vector<std::string> popups;
    std::vector<std::string> calls;
};

TEST_F(PlayerStoreTest, ChangesClampAtZeroShowThePopupAndCallHooksInOrder) {
    // The order differs by counter: coins refresh their amount before the popup, bombs and reveals
    // after it. A popup needs a positive change that is not silent, while a change of 0 or one cut
    // off at zero still calls the refresh and set hooks.
    const std::vector<ChangeCase> cases = {
        {"bomb from empty stock",
         0,
         &PlayerStore::changeBombs,
         -1,
         false,
         &PlayerStore::getBombs,
         0,
         {},
         {"bombsAmount", "setBombs"}},
        {"two reveals",
         2,
         &PlayerStore::changeReveals,
         2,
         false,
         &PlayerStore::getReveals,
         5,
         {"reveal 2"},
         {"popup", "revealAmount", "setReveals"}},
        {"two silent reveals",
         2,
         &PlayerStore::changeReveals,
         2,
         true,
         &PlayerStore::getReveals,
         5,
         {},
         {"revealAmount", "setReveals"}},
        {"no coins",
         2,
         &PlayerStore::changeCoins,
         0,
         false,
         &PlayerStore::getCoins,
         100,
         {},
         {"coinsAmount", "setCoins"}},
        {"five coins",
         2,
         &PlayerStore::changeCoins,
         5,
         false,
         &PlayerStore::getCoins,
         105,
         {"coins 5"},
         {"coinsAmount", "popup", "setCoins"}},
        {"spend more coins than held",
         2,
         &PlayerStore::changeCoins,
         -1000,
         false,
         &PlayerStore::getCoins,
         0,
         {},
         {"coinsAmount", "setCoins"}},
        {"three bombs",
         1,
         &PlayerStore::changeBombs,
         3,
         false,
         &PlayerStore::getBombs,
         4,
         {"bomb 3"},
         {"popup", "bombsAmount", "setBombs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A test build starts over on opening, so each case begins with 100 coins, 2 bombs and 3
        // reveals whatever the case before it did.
        auto& db = open(/*testDb=*/true);
        // Brings the bombs to the wanted stock: for 0 the change is 0 - 2 = -2. The hook calls
        // this makes are dropped by forget, so the lists hold those of the tested change alone.
        db.changeBombs(c.startBombs - db.getBombs(), true);
        forget();
        (db.*c.change)(c.delta, c.silent);
        EXPECT_EQ((db.*c.read)(), c.expected);
        EXPECT_EQ(popups, c.popups);
        EXPECT_EQ(calls, c.calls);
    }
    // The mirrors carry the amount after the change.
    auto& db = open(true);
    // From the fresh stock this gives 2 - 1 = 1 bomb, 3 + 4 = 7 reveals and 100 - 1 = 99 coins.
    db.changeBombs(-1);
    db.changeReveals(4, true);
    db.changeCoins(-1);
    EXPECT_EQ(bombsAmount, 1);
    EXPECT_EQ(revealAmount, 7);
    EXPECT_EQ(coinsAmount, 99);
}

TEST_F(PlayerStoreTest, CountersSaturateInsteadOfWrapping) {
    auto& db = open();
    const auto most = std::numeric_limits<std::int64_t>::max();
    // With 100 coins in stock the first addition already passes the limit; the second starts from
    // the limit itself.
    db.changeCoins(most, true);
    db.changeCoins(most, true);
    EXPECT_EQ(db.getCoins(), most);
    // The most negative change cannot be negated in 64 bits, so this also covers code that would
    // try to turn it into an amount to subtract.
    db.changeReveals(std::numeric_limits<std::int64_t>::min(), true);
    EXPECT_EQ(db.getReveals(), 0);
}

TEST_F(PlayerStoreTest, RefreshStockMirrorsCopiesTheCounters) {
    auto& db = open();
    // The fixture's amounts begin at -1, so the values below can come from hook calls alone.
    db.refreshStockMirrors();
    EXPECT_EQ(coinsAmount, 100);
    EXPECT_EQ(bombsAmount, 2);
    EXPECT_EQ(revealAmount, 3);
}

TEST_F(PlayerStoreTest, ProgressOnlyRisesUnlessForced) {
    auto& db = open();
    // A missing record reads as 1, so 1 is no rise and the box must stay without a record.
    db.updateScore("arcade", 1);
    EXPECT_EQ(db.getScore("arcade"), 1);
    EXPECT_EQ(rawBox().get(scoreKey("en")), std::nullopt) << "a non-rising value was written";

    db.updateScore("arcade", 7);
    // 5 is below the stored 7 and is dropped; the forced 3 that follows replaces it.
    db.updateScore("arcade", 5);
    EXPECT_EQ(db.getScore("arcade"), 7);
    db.updateScore("arcade", 3, true);
    EXPECT_EQ(db.getScore("arcade"), 3);
    db.updateScore("arcade", 0, true);
    EXPECT_EQ(db.getScore("arcade"), 1);
    db.updateScore("arcade", -4, true);
    EXPECT_EQ(db.getScore("arcade"), 1) << "a position below 1 must never be handed out";

    // An empty category means the one category the game plays.
    db.updateCompletedScore("", 12);
    EXPECT_EQ(db.getCompletedScore("arcade"), 12);
    db.updateBonusCompletedScore("arcade", 4);
    // The shared bonus position follows the same rule: 2 does not replace 4. Reading without a
    // category gives the same record.
    db.updateBonusCompletedScore("arcade", 2);
    EXPECT_EQ(db.getBonusCompletedScore(), 4);
}

TEST_F(PlayerStoreTest, ScoresArePerLanguageAndTheBonusPositionIsShared) {
    auto& db = open();
    db.updateScore("arcade", 16);
    db.updateCompletedScore("arcade", 16);
    db.updateBonusCompletedScore("arcade", 16);
    language = "de";
    EXPECT_EQ(db.getScore("arcade"), 1);
    EXPECT_EQ(db.getCompletedScore("arcade"), 1);
    EXPECT_EQ(db.getBonusCompletedScore("arcade"), 16);
    db.updateScore("arcade", 3);
    // The bonus position has no language part, so the 3 is measured against the 16 reached in
    // English and is dropped.
    db.updateBonusCompletedScore("arcade", 3);
    EXPECT_EQ(db.getBonusCompletedScore("arcade"), 16);
    language = "en";
    EXPECT_EQ(db.getScore("arcade"), 16);
    EXPECT_EQ(db.getCompletedScore("arcade"), 16);
}

TEST_F(PlayerStoreTest, UnknownCategoryOrLanguageReadsAsFirstAndWritesNothing) {
    auto& db = open();
    LogCapture log;
    db.updateScore("puzzles", 8);
    EXPECT_EQ(db.getScore("puzzles"), 1);
    language = "xx";
    // The hook now returns a code without a key. The update must be refused, not stored under a
    // key that lacks its language part.
    db.updateScore("arcade", 8);
    EXPECT_EQ(db.getScore("arcade"), 1);
    language = "en";
    EXPECT_EQ(db.getScore("arcade"), 1) << "progress of an unknown language landed elsewhere";
    // The log names the refused category and language, which is the trace a wrong name leaves.
    EXPECT_TRUE(log.contains("puzzles"));
    EXPECT_TRUE(log.contains("\"xx\""));
}

TEST_F(PlayerStoreTest, FlagsSetAndClearAndAlwaysTrackTheirEvent) {
    auto& db = open();
    db.unlock("first_play");
    EXPECT_TRUE(db.isUnlocked("first_play"));
    // Setting a flag that is already set changes nothing, yet it sends its event again.
    db.unlock("first_play");
    EXPECT_TRUE(db.isUnlocked("first_play"));
    db.lock("first_play");
    EXPECT_FALSE(db.isUnlocked("first_play"));
    db.lock("first_play");
    EXPECT_THAT(events, ElementsAre("db_unlocked_first_play", "db_unlocked_first_play",
                                    "db_locked_first_play", "db_locked_first_play"));

    // Names without a flag: nothing changes, the events are still sent.
    forget();
    db.unlock("no_such_flag");
    db.unlock("");
    // This name belongs to a counter, so clearing it as a flag must not wipe the amount, nor
    // setting it write a marker over the number.
    db.lock("coins");
    db.unlock("coins");
    EXPECT_FALSE(db.isUnlocked("no_such_flag"));
    EXPECT_FALSE(db.isUnlocked(""));
    EXPECT_FALSE(db.isUnlocked("coins"));
    EXPECT_EQ(db.getCoins(), 100) << "a flag operation touched the coin counter";
    // The fixture joins category and action with an underscore, so an empty flag name leaves
    // "db_unlocked_" with nothing after it.
    EXPECT_THAT(events, ElementsAre("db_unlocked_no_such_flag", "db_unlocked_", "db_locked_coins",
                                    "db_unlocked_coins"));
}

TEST_F(PlayerStoreTest, FlagHoldingAnythingButItsMarkerReadsClear) {
    auto& db = open();
    const std::string key(*dbid("fb_loggedin"));
    const std::string marker(*dbkeys(key));
    // Besides plain values the list has near misses: the marker one character short, one character
    // long, and the valid marker of a different flag.
    const std::vector<std::string> others = {
        "", "1", "true", marker.substr(1), marker + "0", std::string(*dbkeys(*dbid("first_play")))};
    for (const auto& value : others) {
        // The value goes in over a second connection while the store is open, so the store has to
        // look at the box again and not rely on what it read before.
        rawBox().set(key, value);
        EXPECT_FALSE(db.isUnlocked("fb_loggedin")) << "value \"" << value << "\"";
    }
    // The right marker written the same way reads as set, which shows that the store does see
    // these raw writes.
    rawBox().set(key, marker);
    EXPECT_TRUE(db.isUnlocked("fb_loggedin"));
}

TEST_F(PlayerStoreTest, TamperedNumbersReadAsZeroAndAreReported) {
    const std::string coinsKey(*dbid("coins"));
    const std::string bombsKey(*dbid("bombs"));
    struct Case {
        const char* what;
        std::string stored;
    };
    // The last two are well-formed scrambled numbers: one was made for another record's key, the
    // other with another scrambling key. Both must fail as surely as plain text, so a value cannot
    // be carried from record to record.
    const std::vector<Case> cases = {
        {"plain digits", "500"},
        {"garbage", "not a number at all"},
        {"empty", ""},
        {"the bombs value copied over", scrambleNumber(50, bombsKey, kDefaultScrambleKey)},
        {"written under another scrambling key", scrambleNumber(50, coinsKey, "other key")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& db = open(true);
        rawBox().set(coinsKey, c.stored);
        forget();
        EXPECT_EQ(db.getCoins(), 0);
        // One read sends one event; the change below comes after this check, so its own events do
        // not matter here.
        EXPECT_THAT(events, ElementsAre("db_tampered"));
        db.changeCoins(5, true);
        // Taking the unreadable value for 0 and adding 5 would have stored 5 and destroyed what
        // might still be recovered.
        EXPECT_EQ(rawBox().get(coinsKey), c.stored) << "a change overwrote what it could not read";
        EXPECT_EQ(db.getCoins(), 0);
    }
}

// A store written under one scrambling key and opened under another (a build whose key
// changed) reads as fresh; a solve must then not write position 2 over the real records.
TEST_F(PlayerStoreTest, NumbersUnderAnotherScramblingKeyAreNeverOverwrittenByAChange) {
    // Like the fixture's open, but with a chosen scrambling key. The current store is closed
    // first, so a reference from one call ends with the next.
    auto openWithKey = [&](const std::string& key) -> PlayerStore& {
        store.reset();
        PlayerStoreConfig c = config();
        c.scrambleKey = key;
        store = std::make_unique<PlayerStore>(c, recordingHooks());
        return *store;
    };
    auto& real = openWithKey("the real key");
    real.updateScore("arcade", 6);
    real.updateCompletedScore("arcade", 6);
    real.updateBonusCompletedScore("arcade", 16);
    real.changeReveals(4, true);

    auto& other = openWithKey("another key");
    EXPECT_EQ(other.getScore(), 1);
    // Against the 1 that is read here, 2 looks like a rise; the update has to notice that a record
    // exists but cannot be decoded.
    other.updateScore("arcade", 2);
    other.updateCompletedScore("arcade", 2);
    other.updateBonusCompletedScore("arcade", 2);
    other.changeReveals(-1);
    other.changeCoins(10, true);

    // Back under the first key the old values stand: neither the 2s, nor the reveal taken, nor the
    // 10 coins added were stored.
    auto& back = openWithKey("the real key");
    EXPECT_EQ(back.getScore(), 6);
    EXPECT_EQ(back.getCompletedScore(), 6);
    EXPECT_EQ(back.getBonusCompletedScore(), 16);
    EXPECT_EQ(back.getReveals(), 7);
    EXPECT_EQ(back.getCoins(), 100);
}

TEST_F(PlayerStoreTest, NumberOperationsIgnoreMissingArguments) {
    auto& db = open();
    const std::string key = "customcounterkey0001";
    // An empty key or a missing number makes the call do nothing, so neither record comes into
    // being.
    db.updateNum("", 5);
    db.updateNum(key, std::nullopt);
    db.changeNum(key, std::nullopt);
    db.changeNum("", 3);
    EXPECT_EQ(rawBox().get(key), std::nullopt);
    EXPECT_EQ(rawBox().get(""), std::nullopt);

    // A missing counter counts from 0, so this stores 4. The next change gives 4 - 9 = -5 and
    // stops at 0, and updateNum then replaces the number instead of adding to it.
    db.changeNum(key, 4);
    // The scrambled text is tied to its record, so decoding needs the storage key as well as the
    // scrambling key.
    EXPECT_EQ(unscrambleNumber(*rawBox().get(key), key, kDefaultScrambleKey), 4);
    db.changeNum(key, -9);
    EXPECT_EQ(unscrambleNumber(*rawBox().get(key), key, kDefaultScrambleKey), 0);
    db.updateNum(key, 42);
    EXPECT_EQ(unscrambleNumber(*rawBox().get(key), key, kDefaultScrambleKey), 42);
}

TEST_F(PlayerStoreTest, DamagedBoxFileIsReportedAndPlayStartsFresh) {
    // A run of one repeated byte has no SQLite header, so the file cannot be opened as a database.
    ASSERT_TRUE(writeFileAtomically(dir / "snd", std::string(5000, '\x5a')));
    auto& db = open();
    EXPECT_THAT(events, ElementsAre("db_store_recovered"));
    EXPECT_EQ(db.openReport().state, StorageBoxOpenReport::State::recovered);
    // The damaged file is kept byte for byte under a new name while a fresh box takes its place.
    EXPECT_EQ(readWholeFile(dir / "snd.corrupt-1"), std::string(5000, '\x5a'));
    EXPECT_EQ(db.getCoins(), 100);
    db.changeCoins(1, true);
    forget();
    // The second start finds the new box intact: no event, and 100 + 1 coins.
    auto& again = open();
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(again.getCoins(), 101);
}

TEST_F(PlayerStoreTest, UnopenableBoxIsReportedAndPlayGoesOnInMemory) {
    // A plain file stands where the documents directory should be, so no box can be created inside
    // it.
    ASSERT_TRUE(writeFileAtomically(dir / "data", "not a directory"));
    LogCapture log;
    PlayerStoreConfig c = config();
    c.documentsDir = dir / "data";
    PlayerStore db(c, recordingHooks());
    EXPECT_THAT(events, ElementsAre("db_store_unavailable"));
    EXPECT_THAT(statuses, ElementsAre("progress cannot be saved on this device"));
    EXPECT_EQ(db.getCoins(), 100);
    // The change is kept in memory, 3 - 1 = 2, and does not bring up the message a second time.
    db.changeReveals(-1);
    EXPECT_EQ(db.getReveals(), 2);
    EXPECT_THAT(statuses, ElementsAre("progress cannot be saved on this device")) << "told once";
}

// A store the disk lets us read but not write still shows the player's progress (not position
// 1 and the tutorial again), and says once that nothing of this run will be kept.
TEST_F(PlayerStoreTest, WriteProtectedStoreShowsTheRealProgressAndSaysItCannotSave) {
    {
        auto& db = open();
        db.updateScore("arcade", 6);
        db.updateBonusCompletedScore("arcade", 6);
        db.changeReveals(4, true);
        db.unlock("first_play");
    }
    // The store is closed before the directory loses its write permission, so the next open meets
    // the restriction from its very start.
    store.reset();
    forget();
    ::chmod(dir.path().c_str(), 0555);
    {
        test::FileModesApply modes;
        auto& db = open();
        EXPECT_THAT(events, ElementsAre("db_store_unavailable"));
        EXPECT_THAT(statuses, ElementsAre("progress cannot be saved on this device"));
        EXPECT_EQ(db.getScore(), 6);
        EXPECT_EQ(db.getReveals(), 7);
        EXPECT_TRUE(db.isUnlocked("first_play"));
        // This rise has nowhere to go on disk; it lives in the running store and is gone at the
        // last open, which reads 6 again.
        db.updateScore("arcade", 7);
        EXPECT_EQ(db.getScore(), 7) << "this run's progress holds while it runs";
        // Closed while the directory is still write-protected, so the store gets no chance to save
        // the 7 once the permission is back.
        store.reset();
    }
    ::chmod(dir.path().c_str(), 0755);
    forget();
    auto& writable = open();
    EXPECT_THAT(statuses, IsEmpty());
    EXPECT_EQ(writable.getScore(), 6);
}

TEST_F(PlayerStoreTest, StoreThatCanSaveSaysNothing) {
    // A directory lies where the box file belongs. The store reports a recovery, but since it can
    // save afterwards the player sees no message.
    std::filesystem::create_directory(dir / "snd");
    open();
    EXPECT_THAT(events, ElementsAre("db_store_recovered"));
    EXPECT_THAT(statuses, IsEmpty());
}

// Makes the box's table page unreadable under an open store, as a failing disk would, and can
// put it back. Another connection changes the schema each time so the store re-reads the page.
class BrokenPage {
  public:
    explicit BrokenPage(const std::filesystem::path& file) : file_(file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        // Moves the pages from the write-ahead log into the main file and empties the log. A newer
        // copy left there would be read in place of the page that is about to be overwritten.
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const auto bytes = readWholeFile(file);
        EXPECT_TRUE(bytes && bytes->size() >= 2 * kPage);
        // Page 2 covers the bytes from 4096 to 8191; they are kept for repair, which puts them
        // back unchanged.
        if (bytes) saved_ = bytes->substr(kPage, kPage);
        overwrite(std::string(kPage, '\xff'));
        exec("CREATE TABLE other (a)");
    }
    // Closing does not restore the page: a test has to call repair itself before it relies on the
    // box again.
    ~BrokenPage() { sqlite3_close(db_); }
    BrokenPage(const BrokenPage&) = delete;
    BrokenPage& operator=(const BrokenPage&) = delete;

    void repair() {
        overwrite(saved_);
        // Another schema change, so that the store drops what it holds of the broken page and
        // reads the restored one.
        exec("DROP TABLE other");
    }

  private:
    static constexpr std::size_t kPage = 4096;  // the box table's root is page 2
    void exec(const char* sql) {
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    void overwrite(const std::string& page) {
        // Opening for input as well as output keeps the rest of the file; output alone would cut
        // it to nothing. The stream closes at the end of the method, so the bytes are in the file
        // before the next statement runs.
        std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(kPage));
        f.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::string saved_;
};

TEST_F(PlayerStoreTest, ARecordThatCannotBeReadIsNeverOverwritten) {
    auto& db = open();
    db.changeCoins(-50, true);
    db.updateCompletedScore("arcade", 40);
    db.updateScore("arcade", 40);
    {
        LogCapture log;
        BrokenPage broken(dir / "snd");
        forget();
        db.changeCoins(5);
        db.changeReveals(2);
        // If a failed read passed for a missing record, the position would seem to be 1, and both
        // 3 and 12 would count as a rise and replace the 40.
        db.updateCompletedScore("arcade", 3);
        db.updateScore("arcade", 12);
        // Nothing changed, so nothing is shown and the mirrors keep their amounts.
        EXPECT_THAT(popups, IsEmpty());
        EXPECT_THAT(calls, IsEmpty());
        EXPECT_TRUE(log.contains("could not be read"));
        broken.repair();
    }
    // With the page back, the amounts from before the fault are there: 100 - 50 coins and the
    // untouched 3 reveals.
    EXPECT_EQ(db.getCoins(), 50);
    EXPECT_EQ(db.getReveals(), 3);
    EXPECT_EQ(db.getCompletedScore("arcade"), 40);
    EXPECT_EQ(db.getScore("arcade"), 40);
    // One more write shows that the store works again after the fault; the reopened store then
    // reads 2 + 1 = 3 bombs.
    db.changeBombs(1, true);
    auto& again = open();
    EXPECT_EQ(again.getCoins(), 50);
    EXPECT_EQ(again.getCompletedScore("arcade"), 40);
    EXPECT_EQ(again.getBombs(), 3);
}

TEST_F(PlayerStoreTest, StartingStockNeverReplacesACounterThatCannotBeRead) {
    {
        auto& db = open();
        db.changeCoins(-70, true);
    }
    store.reset();
    {
        // The box is opened while the page is still whole, so that the failure strikes the insert
        // and not the opening.
        StorageBox box(dir.path(), "snd");
        LogCapture log;
        BrokenPage broken(dir / "snd");
        // A key that cannot be looked up is not the same as an absent one; treating it as absent
        // would put the starting stock over the 30 coins left.
        EXPECT_FALSE(box.setIfAbsent(std::string(*dbid("coins")), "anything"));
        EXPECT_TRUE(log.contains("left in place"));
        broken.repair();
    }
    auto& db = open();
    EXPECT_EQ(db.getCoins(), 30);
}

TEST(ScrambledNumber, RoundTripsAndDiffersPerStorageKey) {
    // Zero, negative numbers and both ends of the 64-bit range have to survive the round trip, not
    // just amounts a game would reach.
    const std::vector<std::int64_t> values = {0,
                                              1,
                                              -1,
                                              100,
                                              199,
                                              1700000000,
                                              std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::min()};
    for (const auto value : values) {
        const auto stored = scrambleNumber(value, "keyA", "secret");
        EXPECT_EQ(unscrambleNumber(stored, "keyA", "secret"), value) << value;
        EXPECT_EQ(unscrambleNumber(stored, "keyB", "secret"), std::nullopt) << value;
        EXPECT_EQ(unscrambleNumber(stored, "keyA", "other"), std::nullopt) << value;
        // Equal numbers under different storage keys also look different, so the stored text does
        // not show that two records match.
        EXPECT_NE(stored, scrambleNumber(value, "keyB", "secret")) << value;
    }
}

TEST(ScrambledNumber, AnyEditedCharacterFailsTheCheck) {
    const std::string stored = scrambleNumber(2500, "0Q2KKwCWoP5lXOSb81e6", "secret");
    for (std::size_t i = 0; i < stored.size(); ++i) {
        for (const char replacement : {'0', '7', 'a', 'f', 'Z'}) {
            std::string edited = stored;
            // Where the character already equals the replacement the text would be unchanged and
            // rightly valid, so that pair is skipped.
            if (edited[i] == replacement) continue;
            edited[i] = replacement;
            EXPECT_EQ(unscrambleNumber(edited, "0Q2KKwCWoP5lXOSb81e6", "secret"), std::nullopt)
                << "position " << i << " -> " << replacement;
        }
    }
    // A character missing at the front or two added at the end must fail too, so the length counts
    // as part of the check.
    EXPECT_EQ(unscrambleNumber(stored.substr(1), "0Q2KKwCWoP5lXOSb81e6", "secret"), std::nullopt);
    EXPECT_EQ(unscrambleNumber(stored + "00", "0Q2KKwCWoP5lXOSb81e6", "secret"), std::nullopt);
}

// The keys address data on players' devices; a slip in a new entry must not reach a release.
TEST(DbKeys, KeysAndMarkersHaveTheirFixedFormsAndNeverRepeat) {
    // Keys and markers go into one set, so a marker equal to some key would be caught as well as a
    // repeat within either kind.
    std::set<std::string_view> seen;
    for (const auto& entry : kDbKeyTable) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_EQ(entry.key.size(), 20u);
        for (const char c : entry.key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(entry.key).second) << "key repeated";
        // A lookup by name yields one key. If two entries shared a name, it could not equal both
        // of their keys, and one of them would fail here.
        EXPECT_EQ(dbid(entry.name), entry.key) << "name repeated";
        if (entry.marker.empty()) continue;
        EXPECT_EQ(entry.marker.size(), 180u);
        for (const char c : entry.marker) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(entry.marker).second) << "marker repeated";
    }
    // Language keys have their own form of two digits, short enough to follow a category key. Two
    // languages with the same digits would share their scores.
    std::set<std::string_view> languageKeys;
    for (const auto& code : kLanguages) {
        const auto key = dbid("lang_" + code);
        ASSERT_TRUE(key) << code;
        EXPECT_EQ(key->size(), 2u);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>((*key)[0])) &&
                    std::isdigit(static_cast<unsigned char>((*key)[1])));
        EXPECT_TRUE(languageKeys.insert(*key).second) << code;
    }
}

TEST(DbKeys, EveryFlagTheGameUsesHasAnEntry) {
    // The names are written out by hand, because a list taken from the table could not show that
    // an entry is missing.
    const std::vector<std::string> flags = {"fb_loggedin",
                                            "bonus_fbinvite",
                                            "bonus_facebook",
                                            "bonus_newsletter",
                                            "bonus_twitter",
                                            "bonus_instagramfollow",
                                            "bonus_fblike",
                                            "bonus_rate",
                                            "bonus_moreapps",
                                            "bonus_twitterfollow",
                                            "bonus_downloadapp",
                                            "bonus_sms",
                                            "bonus_url1",
                                            "bonus_url2",
                                            "bonus_url3",
                                            "bonus_url4",
                                            "bonus_url5",
                                            "bonus_url6",
                                            "notifications_scheduled",
                                            "first_play",
                                            "completed_arcade",
                                            "clue_arcade",
                                            "extraclue_arcade",
                                            "fbsplash_shown"};
    for (const auto& flag : flags) {
        const auto key = dbid(flag);
        ASSERT_TRUE(key) << flag;
        // A flag needs both steps, from name to key and from key to marker; without a marker there
        // would be no text to store for a set flag.
        EXPECT_TRUE(dbkeys(*key)) << flag << " has no marker";
    }
}

}  // namespace
}  // namespace kb
