// The order of the disk flushes of an atomic write, seen through a link-time seam: the test
// binary is linked with --wrap=fsync and --wrap=rename, so every call the game makes reaches the
// recorder below first. A write is durable only when the new contents are flushed before the
// rename puts them under the name, and the directory is flushed after it.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace {

// The seam's state. It has to be reachable from the wrapped C functions, so it lives at file
// scope; it only acts for the directory a test watches, so every other call passes untouched.
struct DiskCallRecorder {
    std::mutex mutex;
    std::string watched;  // a directory; empty while no test watches
    std::vector<std::string> calls;
    int failFsyncWith = 0;  // an errno the next fsync of a watched file returns
};

DiskCallRecorder& recorder() {
    static DiskCallRecorder r;
    return r;
}

std::string pathOfDescriptor(int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// "dir" for the watched directory itself, else the file's name within it; empty when outside.
std::string watchedName(const DiskCallRecorder& r, const std::string& path) {
    if (r.watched.empty()) return "";
    if (path == r.watched) return "dir";
    if (path.rfind(r.watched + "/", 0) != 0) return "";
    return path.substr(r.watched.size() + 1);
}

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_fsync(int fd) {
    DiskCallRecorder& r = recorder();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const std::string name = watchedName(r, pathOfDescriptor(fd));
        if (!name.empty()) {
            r.calls.push_back("fsync " + name);
            if (name != "dir" && r.failFsyncWith != 0) {
                errno = std::exchange(r.failFsyncWith, 0);
                return -1;
            }
        }
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    DiskCallRecorder& r = recorder();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const std::string a = watchedName(r, from), b = watchedName(r, to);
        if (!a.empty() || !b.empty()) r.calls.push_back("rename " + a + " " + b);
    }
    return __real_rename(from, to);
}

namespace kb {
namespace {

// Watches the test's directory for its lifetime.
class DiskCalls {
  public:
    explicit DiskCalls(const std::filesystem::path& dir) {
        std::lock_guard<std::mutex> lock(recorder().mutex);
        recorder().watched = std::filesystem::canonical(dir).string();
        recorder().calls.clear();
        recorder().failFsyncWith = 0;
    }
    ~DiskCalls() {
        std::lock_guard<std::mutex> lock(recorder().mutex);
        recorder().watched.clear();
        recorder().failFsyncWith = 0;
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(recorder().mutex);
        return recorder().calls;
    }
    void failNextFileFsync(int error) {
        std::lock_guard<std::mutex> lock(recorder().mutex);
        recorder().failFsyncWith = error;
    }
};

// The temporary name a call used ("fsync .s.cfg.tmp-Ab12Cd" → ".s.cfg.tmp-Ab12Cd").
std::string temporaryIn(const std::string& call) {
    const auto at = call.find(".s.cfg.tmp-");
    return at == std::string::npos ? "" : call.substr(at, call.find(' ', at) - at);
}

TEST(AtomicFileOrder, TheNewContentsAreFlushedBeforeTheRenameAndTheDirectoryAfterIt) {
    testing::TestDir dir;
    ASSERT_TRUE(writeFileAtomically(dir / "s.cfg", "old"));
    DiskCalls disk(dir.path());
    ASSERT_TRUE(writeFileAtomically(dir / "s.cfg", "new"));
    const std::vector<std::string> calls = disk.calls();
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    const std::string temporary = temporaryIn(calls[0]);
    ASSERT_FALSE(temporary.empty()) << calls[0];
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync " + temporary,
                                               "rename " + temporary + " s.cfg", "fsync dir"}));
    EXPECT_EQ(readWholeFile(dir / "s.cfg"), "new");
}

TEST(AtomicFileOrder, AFlushThatFailsRenamesNothingAndKeepsTheOldFile) {
    testing::TestDir dir;
    ASSERT_TRUE(writeFileAtomically(dir / "s.cfg", "old"));
    testing::LogCapture log;
    DiskCalls disk(dir.path());
    disk.failNextFileFsync(EIO);
    EXPECT_FALSE(writeFileAtomically(dir / "s.cfg", "new"));
    const std::vector<std::string> calls = disk.calls();
    ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0].rfind("fsync .s.cfg.tmp-", 0), 0u) << calls[0];
    EXPECT_EQ(readWholeFile(dir / "s.cfg"), "old");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary file is removed";
    EXPECT_TRUE(log.contains("flush")) << "the failed step is named in the log";
}

}  // namespace
}  // namespace kb
