#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kb {

// How opening a storage box went, so the caller can log it and send an analytics event.
struct StorageBoxOpenReport {
    enum class State {
        opened,      // the box file was opened (or created) normally
        recovered,   // the file was damaged or not a file at all (a directory, a link to
                     // nothing): it was kept aside under `keptAside`, a fresh box began
        readOnly,    // the file could only be read (a write-protected file or directory): the
                     // box answers with what it holds, and changes last only for this run
        memoryOnly,  // no file could be used: the box works, but changes last only for this run
    };
    State state = State::opened;
    std::filesystem::path keptAside;  // recovered: where the damaged file now lies
    std::string reason;               // recovered, memoryOnly: what went wrong
};

// A named key-value box of text keys and text values, kept as an SQLite database file in a
// directory. Every change is committed before the call returns, so no caller ever saves. Reads
// and writes never throw. A write that the disk refuses (full, locked) is kept in memory, logged,
// and retried before the next write, so within the run the box still answers with what was
// last stored. Not copyable; used from one thread.
class StorageBox {
  public:
    // Opens (creating if needed, with its directory) the box file `<dir>/<name>`. Never fails
    // outright: a damaged file, or something that is not a file where the box belongs, is moved
    // aside as "<name>.corrupt-<n>" and a fresh box is started; a file that can only be read is
    // read, with changes kept in memory; a file that cannot be opened at all is left untouched
    // and the box runs in memory. Each is logged and described by openReport().
    StorageBox(const std::filesystem::path& dir, std::string_view name, int busyTimeoutMs = 500);
    // Tries once more to write changes the disk refused; what still cannot be written is logged.
    ~StorageBox();
    StorageBox(const StorageBox&) = delete;
    StorageBox& operator=(const StorageBox&) = delete;

    // How opening went; see StorageBoxOpenReport.
    const StorageBoxOpenReport& openReport() const { return report_; }

    // What reading one key found: its value, no value, or a read the disk refused (logged).
    struct Read {
        enum class State { found, absent, failed };
        State state = State::absent;
        std::string value;  // found: the stored value
    };
    Read read(std::string_view key) const;

    // The value stored under `key`, or nothing when there is none or the read failed (logged).
    std::optional<std::string> get(std::string_view key) const;

    // Stores `value` under `key`. Returns true once it is stored (on disk, or in memory for a
    // memory-only box); false when the disk refused it and it is kept in memory for now (logged).
    bool set(std::string_view key, std::string_view value);

    // Stores `value` under `key` only when the key has no value yet. Returns false when a needed
    // write could not reach the disk (kept in memory, logged) and when the key could not be read:
    // a value that may exist is never replaced.
    bool setIfAbsent(std::string_view key, std::string_view value);

    // Removes `key` and its value. Same result rule as set().
    bool remove(std::string_view key);

    // Removes every key. Same result rule as set().
    bool clear();

    // Runs `changes` as one change, all or nothing: every set(), setIfAbsent(), remove() and
    // clear() made inside is held back (reads already see it) and reaches the file in one
    // SQLite transaction when `changes` returns, so a crash leaves all of them or none. Inside,
    // those calls return true; the batch's result follows the set() rule for the whole: false
    // when the disk refused it and every change is kept in memory for the next write (logged).
    // Batches may nest; only the outermost one writes.
    bool batch(const std::function<void()>& changes);

    // Flushes every commit so far to the disk, so that it survives an OS crash or a power cut
    // as well as a killed process (commits themselves are not flushed one by one). Waits for
    // the disk; true at once for a memory-only box; false (logged) when the flush failed.
    bool sync();

    // True when the database file passes SQLite's full integrity check (false when memory-only).
    bool integrityCheck() const;

    // Where the box file lies (also when the box had to run in memory).
    const std::filesystem::path& path() const { return path_; }

  private:
    struct DatabaseCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    enum class OpenResult { ok, damaged, unusable };
    // How a file is opened: to read and write (created when missing), to read only, or to read
    // only as a snapshot that needs no lock files beside it (a write-protected directory).
    enum class OpenMode { readWrite, readOnly, snapshot };
    OpenResult openFile(std::string& reason, OpenMode mode = OpenMode::readWrite);
    bool openReadOnly(std::string& reason);
    bool prepareAll(std::string& reason);
    void openInMemory();
    void closeDatabase();
    bool keepDamagedFileAside();

    bool runWrite(sqlite3_stmt* statement, std::string_view key, std::string_view value,
                  int bindCount);
    bool runWrite(sqlite3_stmt* statement) { return runWrite(statement, {}, {}, 0); }
    bool flushPending();
    void logFailure(std::string_view what) const;

    std::filesystem::path path_;
    int busyTimeoutMs_;
    StorageBoxOpenReport report_;

    // The connection is declared first so that it is closed after its statements are finalized.
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    Statement select_;
    Statement upsert_;
    Statement delete_;
    Statement deleteAll_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;

    // Changes the disk refused, newest value per key (nothing = removed), applied over the file
    // until a later write succeeds in flushing them. `pendingClear_` hides every stored key.
    std::map<std::string, std::optional<std::string>, std::less<>> pending_;
    bool pendingClear_ = false;
    // The file was opened for reading only: every change stays in `pending_` for the run.
    bool readOnly_ = false;
    // How many batch() calls are running: while above 0, changes wait in `pending_`.
    int batchDepth_ = 0;
};

}  // namespace kb
