/*
 * Tests reading whole files, replacing them atomically and clearing away leftover temporary files,
 * using real files in a test directory. The writer fills a temporary file beside the target and
 * renames it, so several tests count directory entries to find leftovers. Failures half-way
 * through a write are forced with a file-size limit. That limit is set in a forked child, which
 * reports back through its exit status, so the test process keeps its own limits.
 */
#include "platform/atomic_file.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using testing::LogCapture;
using testing::TestDir;

// Counts names that begin with a dot too, which is how the writer's temporary files are named.
// Subdirectories count as one entry and are not entered.
std::size_t entriesIn(const std::filesystem::path& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
    return count;
}

TEST(AtomicFile, WritesThenReplacesWholeContentsLeavingNoTemporaryFile) {
    TestDir dir;
    const auto file = dir / "s.cfg";
    // The longer text goes first: overwriting in place without truncating would leave its tail
    // behind "short".
    ASSERT_TRUE(writeFileAtomically(file, "first version, fairly long\n"));
    ASSERT_TRUE(writeFileAtomically(file, "short\n"));
    EXPECT_EQ(readWholeFile(file), "short\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, KeepsBytesExactlyIncludingNulAndInvalidUtf8) {
    TestDir dir;
    // The length must be given, since the constructor would otherwise stop at the NUL and keep
    // just "a". The seven bytes are a, NUL, b, 0xff, 0xfe, CR and LF.
    const std::string bytes("a\0b\xff\xfe\r\n", 7);
    ASSERT_TRUE(writeFileAtomically(dir / "bin", bytes));
    EXPECT_EQ(readWholeFile(dir / "bin"), bytes);
    ASSERT_TRUE(writeFileAtomically(dir / "empty", ""));
    // An empty file reads as an empty string, which is distinct from the nullopt returned for a
    // missing one.
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
}

TEST(AtomicFile, FailureIsReportedLoggedAndLeavesTheTargetAlone) {
    TestDir dir;
    LogCapture log;

    // Writing into a directory that does not exist.
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "s.cfg", "x"));
    // The message has to name the target the caller asked for, so that a failed save can be traced
    // to its file.
    EXPECT_TRUE(log.contains("missing/s.cfg"));

    // Writing over a directory: the directory and what is in it survive.
    std::filesystem::create_directory(dir / "taken");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the write below is tried.
    std::ofstream(dir / "taken" / "inside") << "keep";
    EXPECT_FALSE(writeFileAtomically(dir / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(readWholeFile(dir / "taken" / "inside"), "keep");
    // The one entry is "taken" itself; the file inside it is not counted.
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "a temporary file was left behind";
}

// A write that fails half-way (here: the file-size limit, which holds even for root) must
// leave the previous file whole and remove the partial temporary file.
TEST(AtomicFile, WriteFailingHalfwayKeepsTheOldFile) {
    TestDir dir;
    const auto file = dir / "s.cfg";
    ASSERT_TRUE(writeFileAtomically(file, "language=de\nsound=true\n"));

    // The limit cannot be raised again by an ordinary process once its hard value is lowered, so
    // it is set in a child that ends straight afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process at the limit. Ignored, it lets the write fail
        // with an error that the writer can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // 16 bytes fit and the 4096 written below do not, so the failure comes after part of the
        // data is already in the temporary file.
        limit.rlim_cur = limit.rlim_max = 16;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        setLogSink([](std::string_view) {});
        // The child exits with 0 if the failure was reported, 1 if the write claimed success and 3
        // if the limit could not be set. _exit ends it without going back into the test runner.
        const bool wrote = writeFileAtomically(file, std::string(4096, 'x'));
        ::_exit(wrote ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot limit the file size here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the oversized write was reported as done";
    EXPECT_EQ(readWholeFile(file), "language=de\nsound=true\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "the partial temporary file was left behind";
}

// A missing file is an ordinary case, such as a first start, and so is not logged. A path that
// exists but cannot be read, as in the next test, is.
TEST(AtomicFile, ReadOfMissingFileIsEmptyAndQuiet) {
    TestDir dir;
    LogCapture log;
    EXPECT_EQ(readWholeFile(dir / "nothing"), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

TEST(AtomicFile, ReadOfDirectoryIsEmptyAndLogged) {
    TestDir dir;
    LogCapture log;
    EXPECT_EQ(readWholeFile(dir.path()), std::nullopt);
    EXPECT_FALSE(log.lines().empty());
}

// Only what our writer leaves is removed; names that merely look alike, and anything that is
// not a plain file, stay.
TEST(AtomicFile, StaleTemporaryFilesOfOurWriterAreRemovedAndNothingElse) {
    TestDir dir;
    // The pattern is a dot, a non-empty name, ".tmp-" and exactly six letters or digits.
    const std::vector<std::string> ours = {".s.cfg.tmp-Ab12Cd", ".r.cfg.tmp-000000",
                                           ".promo_1.jpg.tmp-zzZZ99"};
    // Near misses, in order: no suffix, no leading dot, four characters, seven characters, an
    // underscore, an empty name, and a different kind of suffix.
    const std::vector<std::string> kept = {"s.cfg",
                                           "s.cfg.tmp-Ab12Cd",
                                           ".s.cfg.tmp-Ab12",
                                           ".s.cfg.tmp-Ab12Cd7",
                                           ".s.cfg.tmp-Ab_2Cd",
                                           "..tmp-Ab12Cd",
                                           ".snd.corrupt-1"};
    for (const auto& name : ours) ASSERT_TRUE(writeFileAtomically(dir / name, "half"));
    for (const auto& name : kept) ASSERT_TRUE(writeFileAtomically(dir / name, "keep"));
    std::filesystem::create_directory(dir / ".d.tmp-Ab12Cd");
    // The link points to a plain file that exists, so a check that followed links would wrongly
    // count it as one of ours.
    std::filesystem::create_symlink(dir / "s.cfg", dir / ".l.tmp-Ab12Cd");

    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), 3);
    for (const auto& name : ours) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_EQ(readWholeFile(dir / name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".d.tmp-Ab12Cd"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".l.tmp-Ab12Cd"));
    // A directory that does not exist counts as nothing to remove.
    EXPECT_EQ(removeStaleTemporaryFiles(dir / "missing"), 0);
}

// A writer killed between creating its temporary file and renaming it.
TEST(AtomicFile, TemporaryFileOfAKilledWriterIsRemovedAtTheNextStart) {
    TestDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        // Stopped for good inside write(): a file-size limit with its signal at the default.
        struct rlimit limit {
            // Soft and hard limit, both 4096 bytes. The signal keeps its default action here, so
            // going past the limit kills the child instead of returning an error.
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The default action of that signal also dumps core; a limit of zero prevents the core
        // file.
        struct rlimit noCore {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &noCore);
        // 100000 bytes are far over the limit, so the child dies inside this call, before the
        // rename and before any clean-up. Reaching the exit below would mean it was not killed.
        writeFileAtomically(dir / "s.cfg", std::string(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was meant to be killed";
    // Makes sure there is something to remove, as the next check would otherwise say nothing about
    // a real leftover.
    ASSERT_EQ(entriesIn(dir.path()), 1u) << "the kill left no temporary file";
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), 1);
    EXPECT_EQ(entriesIn(dir.path()), 0u);
}

}  // namespace
}  // namespace kb
