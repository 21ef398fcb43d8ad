#include "platform/storage_box.h"

#include <sqlite3.h>

#include <string>
#include <system_error>

#include "platform/browser_storage.h"
#include "platform/log.h"

namespace kb {

namespace {

// The two result codes that mean the file is not a sound database of ours.
bool meansDamaged(int code) {
    // Extended codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff
    // gives 11, which is SQLITE_CORRUPT. Comparing the whole number would miss such variants once
    // openFile() has switched extended codes on.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool pathTaken(const std::filesystem::path& path) {
    std::error_code ignored;
    // symlink_status() does not follow links, so a link to nothing still counts as taken and its
    // name is not reused.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// True when something other than a regular file (or a link to one) stands at `path`: a
// directory, a link to nothing or to itself, a device. No box of ours can live there.
bool holdsSomethingElse(const std::filesystem::path& path, std::string& what) {
    std::error_code error;
    const auto own = std::filesystem::symlink_status(path, error);
    // A path that is missing or cannot be examined is left for openFile() to judge, since SQLite
    // can create the file or give a precise reason.
    if (error || !std::filesystem::exists(own)) return false;
    const auto target = std::filesystem::status(path, error);
    // status() follows links, so a link to a regular file passes. A link that loops sets `error`
    // and falls through to the descriptions below.
    if (!error && std::filesystem::is_regular_file(target)) return false;
    what = std::filesystem::is_symlink(own)     ? "a link to no file"
           : std::filesystem::is_directory(own) ? "a directory"
                                                : "not a regular file";
    return true;
}

// An SQLite URI naming `path`, every byte outside the plain ones escaped.
std::string fileUri(const std::filesystem::path& path, std::string_view query) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // The bytes must be unsigned: a negative char from a non-ASCII name would give an index
    // outside `hex`. A space (0x20) becomes %20 and a question mark (0x3F) becomes %3F; left bare,
    // the latter would end the path and begin the query.
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xf];
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

// Appends to the whole file name instead of replacing an extension, matching how SQLite names its
// side files: "box.db" with "-wal" gives "box.db-wal" in the same directory.
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    return path.parent_path() / (path.filename().string() + std::string(suffix));
}

}  // namespace

void StorageBox::DatabaseCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void StorageBox::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

StorageBox::StorageBox(const std::filesystem::path& dir, std::string_view name, int busyTimeoutMs)
    : path_(dir / std::string(name)), busyTimeoutMs_(busyTimeoutMs) {
    std::error_code dirError;
    std::filesystem::create_directories(dir, dirError);
    // A failure here is only logged. The open attempts below then decide which fallback applies.
    if (dirError) {
        logLine("storage box: cannot create " + dir.string() + " (" + dirError.message() + ")");
    }

    std::string reason;
    // Starting as damaged sends a directory or a dead link straight to the move-aside step without
    // an attempt to open it.
    OpenResult result = OpenResult::damaged;
    if (std::string what; holdsSomethingElse(path_, what)) {
        reason = "not a file: " + what;
    } else {
        result = openFile(reason);
    }
    if (result == OpenResult::damaged) {
        // Moved while still open: closing first would let SQLite delete the damaged file's
        // write-ahead log, which may hold the player's latest changes.
        const bool keptAside = keepDamagedFileAside();
        // The old connection must be gone before openFile() runs again on the same path. If the
        // move failed, `result` stays damaged and the box ends up in memory.
        closeDatabase();
        if (keptAside) {
            report_.state = StorageBoxOpenReport::State::recovered;
            report_.reason = reason;
            logLine("storage box: " + path_.string() + " was damaged (" + reason +
                    "); kept it as " + report_.keptAside.string() + " and started a fresh box");
            std::string freshReason;
            result = openFile(freshReason);
            // The first reason stays in the report of a successful recovery; the newer one
            // replaces it only when the fresh file fails too, because the fallbacks below then
            // report that failure.
            if (result != OpenResult::ok) reason = freshReason;
        }
    }
    if (result == OpenResult::unusable) {
        closeDatabase();
        // Whatever can still be read is the player's: better their stock and progress for this
        // run than a fresh start that hides them.
        if (openReadOnly(reason)) return;
    }
    if (result != OpenResult::ok) {
        closeDatabase();
        openInMemory();
        report_.state = StorageBoxOpenReport::State::memoryOnly;
        report_.reason = reason;
        logLine("storage box: cannot use " + path_.string() + " (" + reason +
                "); the file is left as it is and changes last only for this run");
    }
}

StorageBox::~StorageBox() {
    // A change the disk refused earlier gets one last chance, so a lock or a full disk that has
    // cleared by the time the game ends does not cost the player the last changes of the run.
    if ((!pending_.empty() || pendingClear_) && !flushPending()) {
        logLine("storage box: " + path_.string() + " closed with changes the disk refused");
    }
    closeDatabase();
}

bool StorageBox::openReadOnly(std::string& reason) {
    // Without a file there is nothing to read, and the caller goes on to the in-memory box.
    if (!pathTaken(path_)) return false;
    // The plain read-only open comes first because it honours locks and sees changes still in the
    // write-ahead log. The immutable snapshot does neither, so it serves only when the first mode
    // fails.
    for (const OpenMode mode : {OpenMode::readOnly, OpenMode::snapshot}) {
        std::string readReason;
        if (openFile(readReason, mode) == OpenResult::ok) {
            readOnly_ = true;
            report_.state = StorageBoxOpenReport::State::readOnly;
            // The report keeps the reason writing failed; `readReason` from the attempts here is
            // dropped.
            report_.reason = reason;
            logLine("storage box: cannot write " + path_.string() + " (" + reason +
                    "); it is read as it is and changes last only for this run");
            return true;
        }
        closeDatabase();
    }
    return false;
}

StorageBox::OpenResult StorageBox::openFile(std::string& reason, OpenMode mode) {
    sqlite3* raw = nullptr;
    const bool writing = mode == OpenMode::readWrite;
    const std::string name =
        mode == OpenMode::snapshot ? fileUri(path_, "immutable=1") : path_.string();
    const int flags = writing                      ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                      : mode == OpenMode::snapshot ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                   : SQLITE_OPEN_READONLY;
    const int openCode = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    db_.reset(raw);
    if (openCode != SQLITE_OK) {
        reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(openCode);
        return meansDamaged(openCode) ? OpenResult::damaged : OpenResult::unusable;
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), busyTimeoutMs_);
    // SQLite falls back to reading when the file is write-protected; then nothing would stick.
    if (writing && sqlite3_db_readonly(db_.get(), "main") == 1) {
        reason = "the file is write-protected";
        return OpenResult::unusable;
    }
    if (!writing) {
        // Reading only: the file is checked and its table used as they are, never changed.
        sqlite3_stmt* rawCheck = nullptr;
        int code = sqlite3_prepare_v2(db_.get(), "PRAGMA quick_check", -1, &rawCheck, nullptr);
        Statement check(rawCheck);
        if (code != SQLITE_OK || sqlite3_step(check.get()) != SQLITE_ROW)
            return OpenResult::unusable;
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (verdict == nullptr || std::string_view(verdict) != "ok") return OpenResult::unusable;
        return prepareAll(reason) ? OpenResult::ok : OpenResult::unusable;
    }

    // The first statements read the file header, so a file that is not a database fails here.
    // NORMAL synchronous in the write-ahead log keeps every commit through a killed process and
    // never tears the file; only an OS crash or a power cut can take back the commits since the
    // last sync(). A flush per commit would stall the frame that commits (see player_store.h).
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;";
    int code = sqlite3_exec(db_.get(), setup, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        reason = sqlite3_errmsg(db_.get());
        return meansDamaged(code) ? OpenResult::damaged : OpenResult::unusable;
    }

    sqlite3_stmt* rawCheck = nullptr;
    code = sqlite3_prepare_v2(db_.get(), "PRAGMA quick_check", -1, &rawCheck, nullptr);
    Statement check(rawCheck);
    if (code != SQLITE_OK) {
        reason = sqlite3_errmsg(db_.get());
        return meansDamaged(code) ? OpenResult::damaged : OpenResult::unusable;
    }
    code = sqlite3_step(check.get());
    if (code != SQLITE_ROW) {
        reason = sqlite3_errmsg(db_.get());
        return meansDamaged(code) ? OpenResult::damaged : OpenResult::unusable;
    }
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (verdict == nullptr || std::string_view(verdict) != "ok") {
        reason = "integrity check failed: ";
        reason += verdict != nullptr ? verdict : "no answer";
        return OpenResult::damaged;
    }
    check.reset();

    code = sqlite3_exec(db_.get(),
                        "CREATE TABLE IF NOT EXISTS box ("
                        "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID",
                        nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        reason = sqlite3_errmsg(db_.get());
        return meansDamaged(code) ? OpenResult::damaged : OpenResult::unusable;
    }
    // A database whose "box" table has other columns is not ours either.
    return prepareAll(reason) ? OpenResult::ok : OpenResult::damaged;
}

// Compiles each statement once for the life of the connection. This also tests the schema, because
// SQLite rejects a statement naming a column the table lacks. The chain stops at the first
// failure, so `reason` describes that one.
bool StorageBox::prepareAll(std::string& reason) {
    auto prepare = [&](Statement& into, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        const int code =
            sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        into.reset(raw);
        if (code != SQLITE_OK) {
            reason = sqlite3_errmsg(db_.get());
            return false;
        }
        return true;
    };
    return prepare(select_, "SELECT value FROM box WHERE key = ?1") &&
           prepare(upsert_,
                   "INSERT INTO box (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value") &&
           prepare(delete_, "DELETE FROM box WHERE key = ?1") &&
           prepare(deleteAll_, "DELETE FROM box") && prepare(begin_, "BEGIN IMMEDIATE") &&
           prepare(commit_, "COMMIT") && prepare(rollback_, "ROLLBACK");
}

void StorageBox::openInMemory() {
    sqlite3* raw = nullptr;
    // The database exists only as long as this connection, so closing it discards the contents.
    const int code = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    std::string reason;
    if (code != SQLITE_OK ||
        sqlite3_exec(db_.get(),
                     "CREATE TABLE box (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) "
                     "WITHOUT ROWID",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        !prepareAll(reason)) {
        // Even without SQLite the box keeps answering from its in-memory changes.
        logLine("storage box: no in-memory database either; keeping changes in a plain map");
        // With no connection or statements, runWrite() and flushPending() return false and read()
        // answers from pending_ alone.
        closeDatabase();
    }
}

void StorageBox::closeDatabase() {
    // Statements go before the connection, since sqlite3_close_v2() puts off the real close while
    // any of them is alive. Resetting empty pointers does nothing, so repeated calls are harmless.
    select_.reset();
    upsert_.reset();
    delete_.reset();
    deleteAll_.reset();
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    db_.reset();
}

bool StorageBox::keepDamagedFileAside() {
    std::filesystem::path aside;
    // Takes the lowest free number: if ".corrupt-1" exists, it tries ".corrupt-2". A leftover log
    // also makes a number taken, so that log is never paired with a different database.
    for (int n = 1;; ++n) {
        aside = withSuffix(path_, ".corrupt-" + std::to_string(n));
        if (!pathTaken(aside) && !pathTaken(withSuffix(aside, "-wal"))) break;
    }
    std::error_code error;
    if (pathTaken(path_)) {
        std::filesystem::rename(path_, aside, error);
        if (error) {
            logLine("storage box: cannot move the damaged " + path_.string() + " aside (" +
                    error.message() + ")");
            return false;
        }
    }
    // The write-ahead log belongs to the damaged file; a fresh box must never replay it.
    const auto wal = withSuffix(path_, "-wal");
    if (pathTaken(wal)) {
        std::filesystem::rename(wal, withSuffix(aside, "-wal"), error);
        // If the log cannot be moved it is deleted, because losing it is better than having it
        // applied to the fresh box.
        if (error) std::filesystem::remove(wal, error);
    }
    // The "-shm" file is only an index of the log that SQLite rebuilds, so it is not worth
    // keeping. Removing a missing file is no error.
    std::filesystem::remove(withSuffix(path_, "-shm"), error);
    // A rollback journal left under the old name could be played back into the fresh database, so
    // it follows the damaged file.
    const auto journal = withSuffix(path_, "-journal");
    if (pathTaken(journal)) std::filesystem::rename(journal, withSuffix(aside, "-journal"), error);
    report_.keptAside = aside;
    return true;
}

// sqlite3_errmsg() describes the latest failed call on the connection, so call this before running
// another statement.
void StorageBox::logFailure(std::string_view what) const {
    std::string line = "storage box ";
    line += path_.string();
    line += ": ";
    line += what;
    if (db_) {
        line += ": ";
        line += sqlite3_errmsg(db_.get());
    }
    logLine(line);
}

StorageBox::Read StorageBox::read(std::string_view key) const {
    Read result;
    // An entry without a value marks a removed key and gives absent without asking the file.
    // Pending entries come before the pendingClear_ test because they were made after the clear.
    if (const auto found = pending_.find(key); found != pending_.end()) {
        if (found->second) result = {Read::State::found, *found->second};
        return result;
    }
    if (pendingClear_ || !select_) return result;

    sqlite3_stmt* statement = select_.get();
    sqlite3_reset(statement);
    // A string_view need not end in a zero byte, so the length is passed explicitly.
    // SQLITE_TRANSIENT makes SQLite copy the bytes.
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, 0));
        const int size = sqlite3_column_bytes(statement, 0);
        result.state = Read::State::found;
        // SQLite may return a null pointer for an empty value, hence the "" with size 0. Taking
        // the size from SQLite keeps values that contain zero bytes whole.
        result.value.assign(text != nullptr ? text : "", static_cast<std::size_t>(size));
    } else if (code != SQLITE_DONE) {
        result.state = Read::State::failed;
        logFailure("read of a key failed");
    }
    // An unreset SELECT would keep its read transaction open and hold the log back from being
    // fully checkpointed.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
}

std::optional<std::string> StorageBox::get(std::string_view key) const {
    Read found = read(key);
    // Absent and failed look the same here; a caller that must tell them apart uses read(), as
    // setIfAbsent() does.
    if (found.state != Read::State::found) return std::nullopt;
    return std::move(found.value);
}

bool StorageBox::runWrite(sqlite3_stmt* statement, std::string_view key, std::string_view value,
                          int bindCount) {
    if (statement == nullptr) return false;
    sqlite3_reset(statement);
    if (bindCount >= 1) {
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
    if (bindCount >= 2) {
        sqlite3_bind_text(statement, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    // None of these statements returns rows, so SQLITE_DONE is the only success. Outside a BEGIN,
    // SQLite commits the change by itself before this returns.
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return code == SQLITE_DONE;
}

bool StorageBox::flushPending() {
    // A box that can only be read keeps its changes in memory, as its open report says.
    if (readOnly_) return true;
    // BEGIN IMMEDIATE takes the write lock at once, so a competing writer shows up here, before
    // anything has been changed.
    if (!db_ || !runWrite(begin_.get())) {
        logFailure("change kept in memory, the disk refused it");
        return false;
    }
    // The clear goes first because everything in pending_ is newer. After clear() and set("a",
    // "1"), the table is emptied and then "a" is inserted; the other order would lose it.
    bool ok = !pendingClear_ || runWrite(deleteAll_.get());
    for (const auto& [key, value] : pending_) {
        if (!ok) break;
        ok = value ? runWrite(upsert_.get(), key, *value, 2) : runWrite(delete_.get(), key, {}, 1);
    }
    if (ok) ok = runWrite(commit_.get());
    if (!ok) {
        // Logged before the rollback, which could replace SQLite's error message.
        logFailure("change kept in memory, the disk refused it");
        runWrite(rollback_.get());
        return false;
    }
    // Forgotten only after the commit succeeded. On every failure above, pending_ and
    // pendingClear_ stay whole for the next attempt.
    pending_.clear();
    pendingClear_ = false;
    persistDocuments();
    return true;
}

bool StorageBox::set(std::string_view key, std::string_view value) {
    // Writing directly is allowed only when nothing is waiting. If an older "a" = "1" were pending
    // and "a" = "2" went straight to the file, the next flush would put "1" back. A refused direct
    // write falls through to pending_ and is tried once more by flushPending().
    if (!readOnly_ && batchDepth_ == 0 && pending_.empty() && !pendingClear_ &&
        runWrite(upsert_.get(), key, value, 2)) {
        persistDocuments();
        return true;
    }
    pending_.insert_or_assign(std::string(key), std::string(value));
    return batchDepth_ > 0 || flushPending();
}

bool StorageBox::setIfAbsent(std::string_view key, std::string_view value) {
    // read() also sees pending changes, so a key removed earlier in the same batch counts as
    // absent and gets the new value.
    switch (read(key).state) {
        case Read::State::found:
            return true;
        case Read::State::failed:
            logLine("storage box " + path_.string() +
                    ": a value that could not be read was left in place");
            return false;
        case Read::State::absent:
            break;
    }
    return set(key, value);
}

bool StorageBox::remove(std::string_view key) {
    // Deleting a key that does not exist also succeeds, so this returns true for it.
    if (!readOnly_ && batchDepth_ == 0 && pending_.empty() && !pendingClear_ &&
        runWrite(delete_.get(), key, {}, 1)) {
        persistDocuments();
        return true;
    }
    // The key is recorded as removed, not erased from pending_, or the value still in the file
    // would show through.
    pending_.insert_or_assign(std::string(key), std::nullopt);
    return batchDepth_ > 0 || flushPending();
}

bool StorageBox::clear() {
    if (!readOnly_ && batchDepth_ == 0 && pending_.empty() && !pendingClear_ &&
        runWrite(deleteAll_.get())) {
        persistDocuments();
        return true;
    }
    // Earlier pending changes are overtaken by the clear and need not be written; later ones are
    // applied on top of it.
    pending_.clear();
    pendingClear_ = true;
    return batchDepth_ > 0 || flushPending();
}

bool StorageBox::batch(const std::function<void()>& changes) {
    // The depth is restored however `changes` ends, so a batch can never hold back the
    // writes of the rest of the run.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    {
        Depth inside(batchDepth_);
        if (changes) changes();
    }
    // The inner scope has ended, so the depth is back to its value before this call: 0 for the
    // outermost batch, 1 or more for a nested one, which leaves writing to the outer. An empty
    // batch starts no transaction.
    if (batchDepth_ > 0 || (pending_.empty() && !pendingClear_)) return true;
    // Everything held back, with any change the disk refused earlier, goes in one transaction.
    return flushPending();
}

bool StorageBox::sync() {
    if (!db_ || report_.state == StorageBoxOpenReport::State::memoryOnly) return true;
    // A checkpoint flushes the log first, then copies it into the file and flushes that.
    char* error = nullptr;
    if (sqlite3_exec(db_.get(), "PRAGMA wal_checkpoint(FULL);", nullptr, nullptr, &error) ==
        SQLITE_OK)
        return true;
    logLine(std::string("storage box: cannot flush ") + path_.string() + " (" +
            (error ? error : sqlite3_errmsg(db_.get())) + ")");
    sqlite3_free(error);
    return false;
}

bool StorageBox::integrityCheck() const {
    // Covers only what is in the file, not changes waiting in pending_. Unlike the quick_check at
    // opening, integrity_check also compares indexes with their tables, so it takes longer on a
    // large file.
    if (!db_ || report_.state == StorageBoxOpenReport::State::memoryOnly) return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    Statement check(raw);
    if (sqlite3_step(check.get()) != SQLITE_ROW) return false;
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    return verdict != nullptr && std::string_view(verdict) == "ok";
}

}  // namespace kb
