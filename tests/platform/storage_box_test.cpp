#include "platform/storage_box.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/file_permissions.h"
#include "platform/atomic_file.h"
#include "storage/kill_snapshot.h"
#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using testing::LogCapture;
using testing::snapshotBoxFiles;
using testing::TestDir;
using State = StorageBoxOpenReport::State;

// A second, raw connection to a box file, for shaping files the box itself would never write.
class RawDatabase {
  public:
    explicit RawDatabase(const std::filesystem::path& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    }
    ~RawDatabase() { sqlite3_close(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;
    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* db_ = nullptr;
};

TEST(StorageBox, StoresReadsAndRemovesValuesThatSurviveReopening) {
    TestDir dir;
    // Values a player store or a hostile file might hold; quotes and SQL must stay plain text.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"A1", "plain"},
        {"empty", ""},
        {"odd'; DROP TABLE box; --", "value with ' and \" and ;"},
        {"utf8 Ærø", "Grüße ø å"},
        {"lines", "one\ntwo=three\r\n"},
        {std::string("nul\0key", 7), std::string("v\0v", 3)},
    };
    {
        StorageBox box(dir.path(), "snd");
        EXPECT_EQ(box.openReport().state, State::opened);
        for (const auto& [key, value] : entries) EXPECT_TRUE(box.set(key, value)) << key;
        EXPECT_TRUE(box.set("gone", "soon"));
        EXPECT_TRUE(box.remove("gone"));
        EXPECT_TRUE(box.remove("never there"));
        EXPECT_TRUE(box.setIfAbsent("A1", "other"));
        EXPECT_TRUE(box.setIfAbsent("fresh", "first"));
    }
    StorageBox box(dir.path(), "snd");
    EXPECT_EQ(box.openReport().state, State::opened);
    for (const auto& [key, value] : entries) EXPECT_EQ(box.get(key), value) << key;
    EXPECT_EQ(box.get("gone"), std::nullopt);
    EXPECT_EQ(box.get("fresh"), "first");
    EXPECT_TRUE(box.integrityCheck());

    EXPECT_TRUE(box.clear());
    EXPECT_EQ(box.get("A1"), std::nullopt);
    StorageBox reopened(dir.path(), "snd");
    EXPECT_EQ(reopened.get("fresh"), std::nullopt);
}

// What the main file alone holds: the box as an OS crash could leave it when the write-ahead
// log's last commits never reached the disk.
std::optional<std::string> inMainFileAlone(const std::filesystem::path& box, const char* key) {
    const std::filesystem::path copy = box.parent_path() / "alone" / "snd";
    std::filesystem::remove_all(copy.parent_path());
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(box, copy);
    sqlite3* db = nullptr;
    sqlite3_open(copy.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM box WHERE key = ?1", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
    std::optional<std::string> value;
    if (select && sqlite3_step(select) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    sqlite3_finalize(select);
    sqlite3_close(db);
    return value;
}

TEST(StorageBox, ACommitWaitsInTheLogUntilASyncPutsItInTheFile) {
    TestDir dir;
    StorageBox box(dir.path(), "snd");
    ASSERT_TRUE(box.set("score_arcade", "16"));
    EXPECT_EQ(inMainFileAlone(dir.path() / "snd", "score_arcade"), std::nullopt);
    ASSERT_TRUE(box.sync());
    EXPECT_EQ(inMainFileAlone(dir.path() / "snd", "score_arcade"), "16");
    EXPECT_EQ(box.get("score_arcade"), "16");
}

TEST(StorageBox, CreatesItsDirectory) {
    TestDir dir;
    StorageBox box(dir / "deeper" / "documents", "snd");
    EXPECT_EQ(box.openReport().state, State::opened);
    EXPECT_TRUE(box.set("k", "v"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "deeper" / "documents" / "snd"));
}

std::string randomBytes(std::size_t count) {
    std::mt19937 random(7);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Builds a real box with enough rows to span many pages, then cuts the file short.
std::string truncatedBox(const std::filesystem::path& scratch) {
    { StorageBox box(scratch, "full"); }
    {
        // One transaction: a commit per row would spend seconds in disk flushes.
        RawDatabase raw(scratch / "full");
        EXPECT_TRUE(raw.exec("BEGIN"));
        for (int i = 0; i < 3000; ++i) {
            const std::string row = "INSERT INTO box VALUES ('key" + std::to_string(i) + "', '" +
                                    std::string(40, 'v') + "')";
            EXPECT_TRUE(raw.exec(row.c_str()));
        }
        EXPECT_TRUE(raw.exec("COMMIT"));
        EXPECT_TRUE(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    auto bytes = readWholeFile(scratch / "full");
    EXPECT_TRUE(bytes && bytes->size() > 16384);
    return bytes ? bytes->substr(0, bytes->size() / 3) : std::string();
}

TEST(StorageBox, DamagedFileIsKeptAsideAndAFreshBoxStarts) {
    TestDir scratch;
    const std::string sqliteHeader("SQLite format 3\0", 16);
    struct Case {
        const char* what;
        std::string contents;
    };
    const std::vector<Case> cases = {
        {"text", "this is not a database\n"},
        {"random bytes", randomBytes(8192)},
        {"header then garbage", sqliteHeader + randomBytes(4080)},
        {"truncated box", truncatedBox(scratch.path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        ASSERT_TRUE(writeFileAtomically(dir / "snd", c.contents));
        LogCapture log;
        {
            StorageBox box(dir.path(), "snd");
            EXPECT_EQ(box.openReport().state, State::recovered);
            EXPECT_EQ(box.openReport().keptAside, dir / "snd.corrupt-1");
            EXPECT_TRUE(log.contains("snd.corrupt-1"));
            EXPECT_EQ(readWholeFile(dir / "snd.corrupt-1"), c.contents) << "damaged file altered";
            EXPECT_EQ(box.get("key1"), std::nullopt);
            EXPECT_TRUE(box.set("coins", "fresh"));
            EXPECT_TRUE(box.integrityCheck());
        }
        StorageBox reopened(dir.path(), "snd");
        EXPECT_EQ(reopened.openReport().state, State::opened);
        EXPECT_EQ(reopened.get("coins"), "fresh");
    }
}

TEST(StorageBox, DatabaseOfAnotherShapeIsKeptAsideToo) {
    TestDir dir;
    {
        RawDatabase other(dir / "snd");
        ASSERT_TRUE(other.exec("CREATE TABLE box (name INTEGER, blob BLOB)"));
        ASSERT_TRUE(other.exec("INSERT INTO box VALUES (1, x'00ff')"));
    }
    StorageBox box(dir.path(), "snd");
    EXPECT_EQ(box.openReport().state, State::recovered);
    EXPECT_TRUE(std::filesystem::exists(dir / "snd.corrupt-1"));
    EXPECT_TRUE(box.set("k", "v"));
    EXPECT_EQ(box.get("k"), "v");
}

TEST(StorageBox, SecondDamageKeepsTheFirstKeptFileAndNeverReplaysItsLog) {
    TestDir dir;
    ASSERT_TRUE(writeFileAtomically(dir / "snd.corrupt-1", "earlier damage"));
    ASSERT_TRUE(writeFileAtomically(dir / "snd", "new damage"));
    ASSERT_TRUE(writeFileAtomically(dir / "snd-wal", "log of the damaged file"));
    StorageBox box(dir.path(), "snd");
    EXPECT_EQ(box.openReport().state, State::recovered);
    EXPECT_EQ(box.openReport().keptAside, dir / "snd.corrupt-2");
    EXPECT_EQ(readWholeFile(dir / "snd.corrupt-1"), "earlier damage");
    EXPECT_EQ(readWholeFile(dir / "snd.corrupt-2"), "new damage");
    EXPECT_EQ(readWholeFile(dir / "snd.corrupt-2-wal"), "log of the damaged file");
    EXPECT_TRUE(box.set("k", "v"));
    EXPECT_TRUE(box.integrityCheck());
}

// Something that is not a file where the box belongs (a directory, a link to nothing or to
// itself) is set aside whole, and a fresh box beside it keeps this run's changes for the next.
TEST(StorageBox, NonFileAtTheBoxPathIsSetAsideAndAFreshBoxStarts) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        void (*make)(const fs::path& snd);
        bool (*stillThere)(const fs::path& aside);
    };
    const std::vector<Case> cases = {
        {"a directory",
         [](const fs::path& snd) {
             fs::create_directory(snd);
             std::ofstream(snd / "inside") << "keep";
         },
         [](const fs::path& aside) { return readWholeFile(aside / "inside") == "keep"; }},
        {"a link to nothing",
         [](const fs::path& snd) { fs::create_symlink(snd.parent_path() / "gone" / "snd", snd); },
         [](const fs::path& aside) { return fs::is_symlink(aside); }},
        {"a link to itself", [](const fs::path& snd) { fs::create_symlink(snd, snd); },
         [](const fs::path& aside) { return fs::is_symlink(aside); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        c.make(dir / "snd");
        LogCapture log;
        {
            StorageBox box(dir.path(), "snd");
            EXPECT_EQ(box.openReport().state, State::recovered);
            EXPECT_EQ(box.openReport().keptAside, dir / "snd.corrupt-1");
            EXPECT_TRUE(c.stillThere(dir / "snd.corrupt-1"));
            EXPECT_FALSE(log.lines().empty());
            EXPECT_TRUE(box.set("coins", "5"));
            EXPECT_TRUE(box.integrityCheck());
        }
        StorageBox again(dir.path(), "snd");
        EXPECT_EQ(again.openReport().state, State::opened);
        EXPECT_EQ(again.get("coins"), "5");
    }
}

// A box the disk lets us read but not write (a write-protected directory or file) answers with
// what it holds; changes last for the run and the file stays exactly as it was.
TEST(StorageBox, WriteProtectedBoxIsReadAndChangesStayInMemory) {
    namespace fs = std::filesystem;
    for (const bool protectDirectory : {true, false}) {
        SCOPED_TRACE(protectDirectory ? "write-protected directory" : "write-protected file");
        TestDir dir;
        const fs::path data = dir / "data";
        {
            StorageBox box(data, "snd");
            ASSERT_TRUE(box.set("coins", "100"));
            ASSERT_TRUE(box.set("score", "6"));
        }
        const auto before = readWholeFile(data / "snd");
        ::chmod((protectDirectory ? data : data / "snd").c_str(), protectDirectory ? 0555 : 0444);
        {
            test::FileModesApply modes;
            LogCapture log;
            StorageBox box(data, "snd");
            EXPECT_EQ(box.openReport().state, State::readOnly) << box.openReport().reason;
            EXPECT_EQ(box.get("coins"), "100");
            EXPECT_EQ(box.get("score"), "6");
            EXPECT_TRUE(box.set("score", "7"));
            EXPECT_TRUE(box.remove("coins"));
            EXPECT_TRUE(box.setIfAbsent("new", "1"));
            EXPECT_EQ(box.get("score"), "7");
            EXPECT_EQ(box.get("coins"), std::nullopt);
            EXPECT_EQ(box.get("new"), "1");
        }
        ::chmod(data.c_str(), 0755);
        ::chmod((data / "snd").c_str(), 0644);
        EXPECT_EQ(readWholeFile(data / "snd"), before) << "the protected file was changed";
        StorageBox after(data, "snd");
        EXPECT_EQ(after.get("score"), "6");
        EXPECT_EQ(after.get("coins"), "100");
    }
}

// No file can be made at all (the documents directory is a file): the box runs in memory for
// the run and touches nothing.
TEST(StorageBox, UnusablePlaceRunsInMemoryAndTouchesNothing) {
    TestDir dir;
    ASSERT_TRUE(writeFileAtomically(dir / "data", "a file of the player's"));
    LogCapture log;
    StorageBox box(dir / "data", "snd");
    EXPECT_EQ(box.openReport().state, State::memoryOnly);
    EXPECT_FALSE(box.openReport().reason.empty());
    EXPECT_FALSE(log.lines().empty());
    EXPECT_TRUE(box.set("coins", "5"));
    EXPECT_EQ(box.get("coins"), "5");
    EXPECT_FALSE(box.integrityCheck());
    EXPECT_EQ(readWholeFile(dir / "data"), "a file of the player's");
}

// While another connection holds the write lock (as a full or stuck disk would refuse writes),
// changes stay visible from memory and reach the file with the next write that gets through.
TEST(StorageBox, RefusedWritesAreKeptInMemoryAndFlushedLater) {
    TestDir dir;
    StorageBox box(dir.path(), "snd", 10);
    ASSERT_TRUE(box.set("kept", "old"));
    ASSERT_TRUE(box.set("dropped", "old"));
    {
        RawDatabase other(dir / "snd");
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
        LogCapture log;
        EXPECT_FALSE(box.set("kept", "new"));
        EXPECT_FALSE(box.remove("dropped"));
        EXPECT_FALSE(box.setIfAbsent("added", "1"));
        EXPECT_TRUE(log.contains("kept in memory"));
        EXPECT_EQ(box.get("kept"), "new");
        EXPECT_EQ(box.get("dropped"), std::nullopt);
        EXPECT_EQ(box.get("added"), "1");
        ASSERT_TRUE(other.exec("COMMIT"));
    }
    EXPECT_TRUE(box.set("later", "x"));
    StorageBox reopened(dir.path(), "snd");
    EXPECT_EQ(reopened.get("kept"), "new");
    EXPECT_EQ(reopened.get("dropped"), std::nullopt);
    EXPECT_EQ(reopened.get("added"), "1");
    EXPECT_EQ(reopened.get("later"), "x");
}

// The last change of a run may be the refused one; closing the box must not drop it.
TEST(StorageBox, ClosingWritesRefusedChangesOnceTheDiskTakesThem) {
    TestDir dir;
    {
        StorageBox box(dir.path(), "snd", 10);
        ASSERT_TRUE(box.set("coins", "old"));
        {
            RawDatabase other(dir / "snd");
            ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
            LogCapture log;
            EXPECT_FALSE(box.set("coins", "last"));
            EXPECT_FALSE(box.remove("first_play"));
            ASSERT_TRUE(other.exec("COMMIT"));
        }
    }
    StorageBox reopened(dir.path(), "snd");
    EXPECT_EQ(reopened.get("coins"), "last");

    // Still refused at closing: the file keeps its last good state and the loss is logged.
    {
        RawDatabase other(dir / "snd");
        LogCapture log;
        {
            StorageBox box(dir.path(), "snd", 10);
            ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
            EXPECT_FALSE(box.set("coins", "unwritten"));
        }
        EXPECT_TRUE(log.contains("closed with changes the disk refused"));
        ASSERT_TRUE(other.exec("COMMIT"));
    }
    StorageBox after(dir.path(), "snd");
    EXPECT_EQ(after.get("coins"), "last");
    EXPECT_TRUE(after.integrityCheck());
}

TEST(StorageBox, RefusedClearHidesOldValuesUntilFlushed) {
    TestDir dir;
    StorageBox box(dir.path(), "snd", 10);
    ASSERT_TRUE(box.set("a", "1"));
    {
        RawDatabase other(dir / "snd");
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
        LogCapture log;
        EXPECT_FALSE(box.clear());
        EXPECT_FALSE(box.set("b", "2"));
        EXPECT_EQ(box.get("a"), std::nullopt);
        EXPECT_EQ(box.get("b"), "2");
        ASSERT_TRUE(other.exec("COMMIT"));
    }
    EXPECT_TRUE(box.set("c", "3"));
    StorageBox reopened(dir.path(), "snd");
    EXPECT_EQ(reopened.get("a"), std::nullopt);
    EXPECT_EQ(reopened.get("b"), "2");
    EXPECT_EQ(reopened.get("c"), "3");
}

// A batch reaches the file whole or not at all: a kill while it runs leaves none of its
// changes, and once it returns every one of them is there, also across a reopening.
TEST(StorageBox, BatchReachesTheFileAllOrNothing) {
    TestDir dir;
    StorageBox box(dir.path(), "snd");
    ASSERT_TRUE(box.set("score", "15"));
    ASSERT_TRUE(box.set("clue", "set"));
    int snapshots = 0;
    auto killHere = [&] {
        const auto into = dir / ("kill-" + std::to_string(++snapshots));
        snapshotBoxFiles(dir.path(), "snd", into);
        return into;
    };
    std::vector<std::filesystem::path> inside;
    const bool stored = box.batch([&] {
        EXPECT_TRUE(box.set("score", "16"));
        inside.push_back(killHere());
        EXPECT_TRUE(box.setIfAbsent("bonus", "1"));
        EXPECT_TRUE(box.setIfAbsent("score", "never"));
        // Reads inside the batch already see what it changed.
        EXPECT_EQ(box.get("score"), "16");
        inside.push_back(killHere());
        box.batch([&] {
            EXPECT_TRUE(box.remove("clue"));
            inside.push_back(killHere());
        });
        EXPECT_EQ(box.get("clue"), std::nullopt);
        inside.push_back(killHere());
    });
    EXPECT_TRUE(stored);
    for (const auto& snapshot : inside) {
        StorageBox killed(snapshot, "snd");
        EXPECT_TRUE(killed.integrityCheck()) << snapshot;
        EXPECT_EQ(killed.get("score"), "15") << snapshot;
        EXPECT_EQ(killed.get("bonus"), std::nullopt) << snapshot;
        EXPECT_EQ(killed.get("clue"), "set") << snapshot;
    }
    StorageBox after(killHere(), "snd");
    EXPECT_EQ(after.get("score"), "16");
    EXPECT_EQ(after.get("bonus"), "1");
    EXPECT_EQ(after.get("clue"), std::nullopt);
}

// A batch the disk refuses is refused whole: nothing of it on the file, all of it still read
// back from memory, and all of it written with the next write that gets through.
TEST(StorageBox, RefusedBatchIsKeptWholeAndFlushedLater) {
    TestDir dir;
    StorageBox box(dir.path(), "snd", 10);
    ASSERT_TRUE(box.set("score", "15"));
    ASSERT_TRUE(box.set("reveals", "3"));
    {
        RawDatabase other(dir / "snd");
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
        LogCapture log;
        EXPECT_FALSE(box.batch([&] {
            box.set("score", "16");
            box.set("reveals", "4");
        }));
        EXPECT_TRUE(log.contains("kept in memory"));
        EXPECT_EQ(box.get("score"), "16");
        EXPECT_EQ(box.get("reveals"), "4");
        ASSERT_TRUE(other.exec("COMMIT"));
        snapshotBoxFiles(dir.path(), "snd", dir / "disk");
        StorageBox onDisk(dir / "disk", "snd");
        EXPECT_EQ(onDisk.get("score"), "15");
        EXPECT_EQ(onDisk.get("reveals"), "3");
    }
    // Any later write takes the held changes with it, an empty batch as well.
    EXPECT_TRUE(box.batch({}));
    EXPECT_TRUE(box.set("later", "x"));
    StorageBox reopened(dir.path(), "snd");
    EXPECT_EQ(reopened.get("score"), "16");
    EXPECT_EQ(reopened.get("reveals"), "4");
    EXPECT_EQ(reopened.get("later"), "x");
}

}  // namespace
}  // namespace kb
