#include "platform/atomic_file.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using testing::LogCapture;
using testing::TestDir;

std::size_t entriesIn(const std::filesystem::path& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
    return count;
}

TEST(AtomicFile, WritesThenReplacesWholeContentsLeavingNoTemporaryFile) {
    TestDir dir;
    const auto file = dir / "s.cfg";
    ASSERT_TRUE(writeFileAtomically(file, "first version, fairly long\n"));
    ASSERT_TRUE(writeFileAtomically(file, "short\n"));
    EXPECT_EQ(readWholeFile(file), "short\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, KeepsBytesExactlyIncludingNulAndInvalidUtf8) {
    TestDir dir;
    const std::string bytes("a\0b\xff\xfe\r\n", 7);
    ASSERT_TRUE(writeFileAtomically(dir / "bin", bytes));
    EXPECT_EQ(readWholeFile(dir / "bin"), bytes);
    ASSERT_TRUE(writeFileAtomically(dir / "empty", ""));
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
}

TEST(AtomicFile, FailureIsReportedLoggedAndLeavesTheTargetAlone) {
    TestDir dir;
    LogCapture log;

    // Writing into a directory that does not exist.
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "s.cfg", "x"));
    EXPECT_TRUE(log.contains("missing/s.cfg"));

    // Writing over a directory: the directory and what is in it survive.
    std::filesystem::create_directory(dir / "taken");
    std::ofstream(dir / "taken" / "inside") << "keep";
    EXPECT_FALSE(writeFileAtomically(dir / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(readWholeFile(dir / "taken" / "inside"), "keep");
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "a temporary file was left behind";
}

// A write that fails half-way (here: the file-size limit, which holds even for root) must
// leave the previous file whole and remove the partial temporary file.
TEST(AtomicFile, WriteFailingHalfwayKeepsTheOldFile) {
    TestDir dir;
    const auto file = dir / "s.cfg";
    ASSERT_TRUE(writeFileAtomically(file, "language=de\nsound=true\n"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 16;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        setLogSink([](std::string_view) {});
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

}  // namespace
}  // namespace kb
