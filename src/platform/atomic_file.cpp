/*
 * Writes and reads whole files through POSIX calls and logs failures with the step that failed. An
 * atomic write goes through a temporary file beside the target: fill, flush, close, rename, then
 * sync the directory. If the process dies before the rename, the temporary file stays behind, and
 * removeStaleTemporaryFiles() later recognises it by its name. The naming pattern in the writer
 * and the name check in the cleaner must therefore change together.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/browser_storage.h"
#include "platform/log.h"

namespace kb {

namespace {

std::string errnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Takes the error as an argument because cleaning up before the log line can overwrite errno.
void logFailure(const std::filesystem::path& path, std::string_view step, int error) {
    std::string line = "file: cannot write ";
    line += path.string();
    line += " (";
    line += step;
    line += ": ";
    line += errnoText(error);
    line += ")";
    logLine(line);
}

// write() may accept only part of the data: of 10 bytes it may take 6, and the next round sends
// the other 4. An interrupted call is repeated. After a false result errno still holds the reason.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable; without it a power cut can bring back the old name.
// Failure here does not undo the write, so it is not reported.
void syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    // A bare file name such as "save.json" has no parent path, so the current directory is used.
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // A hidden name beside the target keeps the rename within one file system.
    std::string pattern = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp() fills in the six X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        logFailure(path, "create temporary file", errno);
        return false;
    }
    const std::string tempPath(name.data());

    // The error arrives by value, read before close() and unlink() can change errno. `open` is
    // false once close() has been tried: a second close could hit a descriptor number that another
    // thread has been given since.
    auto fail = [&](std::string_view step, int error, bool open) {
        if (open) ::close(fd);
        ::unlink(tempPath.c_str());
        logFailure(path, step, error);
        return false;
    };

    if (!writeAll(fd, contents)) return fail("write", errno, true);
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name on an empty or partial file.
    if (::fsync(fd) != 0) return fail("flush", errno, true);
    if (::close(fd) != 0) return fail("close", errno, false);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail("rename", errno, false);
    syncDirectory(dir);
    // Comes after the rename so that the copy holds the new contents.
    persistDocuments();
    return true;
}

namespace {

// ".<name>.tmp-" followed by the six characters mkstemp() fills in.
bool isOurTemporaryName(std::string_view name) {
    constexpr std::string_view marker = ".tmp-";
    constexpr std::size_t randomPart = 6;
    // The shortest match has 1 + 1 + 5 + 6 = 13 characters: the dot, a name of one character, the
    // marker and the random part.
    if (name.size() < 1 + 1 + marker.size() + randomPart || name.front() != '.') return false;
    // Counted from the end, so the file's own name may be of any length and may even contain the
    // marker. For ".a.tmp-Ab3xY9" this gives 13 - 6 - 5 = 2, where ".tmp-" begins.
    const std::size_t at = name.size() - randomPart - marker.size();
    if (name.substr(at, marker.size()) != marker) return false;
    for (const char c : name.substr(name.size() - randomPart)) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

int removeStaleTemporaryFiles(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error) {
        // A directory that does not exist yet has nothing stale in it, so that case is not logged.
        if (error != std::errc::no_such_file_or_directory)
            logLine("file: cannot look for stale temporary files in " + dir.string() + " (" +
                    error.message() + ")");
        return 0;
    }
    int removed = 0;
    // This form of increment() reports through `error` instead of throwing and moves to the end on
    // failure, so the loop stops and the error is logged below.
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        std::error_code statusError;
        // symlink_status() looks at the link itself, so a link to a regular file does not pass as
        // one.
        if (!isOurTemporaryName(path.filename().string()) ||
            !std::filesystem::is_regular_file(std::filesystem::symlink_status(path, statusError)))
            continue;
        std::error_code removeError;
        // A file that has vanished in the meantime gives false without an error and is neither
        // counted nor logged.
        if (std::filesystem::remove(path, removeError)) {
            ++removed;
        } else if (removeError) {
            logLine("file: cannot remove the stale " + path.string() + " (" +
                    removeError.message() + ")");
        }
    }
    if (error) logLine("file: listing " + dir.string() + " stopped (" + error.message() + ")");
    if (removed > 0)
        logLine("file: removed " + std::to_string(removed) + " stale temporary file(s) in " +
                dir.string());
    return removed;
}

bool writeWholeFile(const std::filesystem::path& path, std::string_view contents) {
    // Opening already empties an existing file, so a later failure leaves it short or empty,
    // unlike the atomic write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        logFailure(path, "open", errno);
        return false;
    }
    if (!writeAll(fd, contents)) {
        const int error = errno;
        ::close(fd);
        logFailure(path, "write", error);
        return false;
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    if (::close(fd) != 0) {
        logFailure(path, "close", errno);
        return false;
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary answer for the caller and stays out of the log.
        if (errno != ENOENT) {
            logLine("file: cannot open " + path.string() + " for reading (" + errnoText(errno) +
                    ")");
        }
        return std::nullopt;
    }
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            logLine("file: cannot read " + path.string() + " (" + errnoText(errno) + ")");
            ::close(fd);
            // What was read so far is dropped, so a caller never takes part of a file for the
            // whole.
            return std::nullopt;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

}  // namespace kb
