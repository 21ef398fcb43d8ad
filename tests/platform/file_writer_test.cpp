/*
 * Checks in what order changes to a file reach the disk, what read() answers in the meantime, and
 * when and on which thread outcomes are told. Several cases park the writer's thread inside its
 * observer by means of Gate, pile changes up behind it, then open the gate and drain, so that the
 * folding of changes can be seen without racing the thread. Other cases stage changes for the end
 * of a step, end the writer with work still queued, or run it with no thread at all. The disk is
 * read back with readWholeFile and compared with what the writer said.
 */
#include "platform/file_writer.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using testing::TestDir;

// Holds the writer inside its first change until open() is called, so a test can queue more
// changes behind it without racing the thread; records which threads wrote what.
class Gate {
  public:
    void attach(FileWriter& writer) {
        // The observer keeps a pointer to this gate, so the gate has to be declared before the
        // writer and outlive it.
        writer.setObserver([this](const std::filesystem::path& path) {
            std::unique_lock lock(mutex_);
            seen_.push_back({path.filename().string(), std::this_thread::get_id()});
            entered_.notify_all();
            // The wait gives up mutex_ while it blocks, which lets waitForWriter() and open() take
            // it. Once open_ is true it stays so, and later changes pass without stopping.
            opened_.wait(lock, [this] { return open_; });
        });
    }
    // Waits until the writer is inside a change.
    void waitForWriter() {
        std::unique_lock lock(mutex_);
        entered_.wait(lock, [this] { return !seen_.empty(); });
    }
    void open() {
        {
            std::unique_lock lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    std::vector<std::pair<std::string, std::thread::id>> seen() {
        std::unique_lock lock(mutex_);
        return seen_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable entered_, opened_;
    bool open_ = false;
    std::vector<std::pair<std::string, std::thread::id>> seen_;
};

TEST(FileWriter, WritesOffTheCallersThreadAndALaterChangeReplacesOneNotYetStarted) {
    TestDir dir;
    const auto file = dir.path() / "s.cfg";
    // Lives outside the writer's block, because the observer uses it until the writer has ended
    // and seen() is read after that.
    Gate gate;
    {
        FileWriter writer(true);
        gate.attach(writer);
        writer.write(file, "one");
        gate.waitForWriter();
        // The writer is stuck in "one": these three fold into one change behind it.
        writer.write(file, "two");
        writer.write(file, "three");
        EXPECT_FALSE(writer.busy()) << "nobody waits for these outcomes";
        bool told = false;
        writer.write(file, "four", [&told](bool written) { told = written; });
        EXPECT_EQ(writer.read(file), "four");
        EXPECT_TRUE(writer.busy()) << "an outcome is awaited";
        gate.open();
        writer.drain();
        EXPECT_TRUE(told);
        EXPECT_FALSE(writer.busy());
        EXPECT_EQ(readWholeFile(file), "four");
        // "one" had already started and counts by itself; "two", "three" and "four" were folded
        // into a single write, which makes 2 rather than 4.
        EXPECT_EQ(writer.writesOf(file), 2);
        EXPECT_EQ(writer.read(file), "four");
    }
    for (const auto& [name, thread] : gate.seen()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(FileWriter, StagedChangesWaitForTheEndOfTheStepAndLandOnceWithTheLastContents) {
    // Staging must behave the same with the thread and without it, so even the threadless writer
    // may not touch the disk before endOfStep().
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "writer thread" : "no threads");
        TestDir dir;
        const auto file = dir.path() / "s.cfg";
        FileWriter writer(threaded);
        writer.stage(file, "sound=true\n");
        writer.stage(file, "sound=false\n");
        EXPECT_EQ(writer.read(file), "sound=false\n");
        // Delivering outcomes must not start a staged change: the file is still absent afterwards.
        writer.deliverFinished();
        EXPECT_EQ(writer.writesOf(file), 0);
        EXPECT_FALSE(std::filesystem::exists(file));
        writer.endOfStep();
        writer.drain();
        EXPECT_EQ(readWholeFile(file), "sound=false\n");
        EXPECT_EQ(writer.writesOf(file), 1);
        // An immediate change supersedes one staged earlier in the step.
        writer.stage(file, "old\n");
        writer.write(file, "new\n");
        writer.endOfStep();
        writer.drain();
        // Had the staged "old" survived the immediate write, endOfStep() would have put it on top
        // of "new".
        EXPECT_EQ(readWholeFile(file), "new\n");
    }
}

TEST(FileWriter, RemovalsKeepTheirPlaceAmongTheWritesOfTheSameFile) {
    struct Case {
        const char* name;
        std::vector<const char*> changes;  // nullptr removes
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {"write then remove", {"token", nullptr}, std::nullopt},
        {"remove then write", {nullptr, "token"}, "token"},
        {"write, remove, write", {"a", nullptr, "b"}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const auto file = dir.path() / "fb-session";
        // Gives the removal something to remove, and makes a change that was lost show up as
        // "earlier".
        ASSERT_TRUE(writeFileAtomically(file, "earlier"));
        Gate gate;
        FileWriter writer(true);
        gate.attach(writer);
        // Holds the writer on another file so every change below is still queued.
        writer.write(dir.path() / "other", "x");
        gate.waitForWriter();
        for (const char* change : c.changes) {
            if (change)
                writer.write(file, change);
            else
                writer.remove(file);
        }
        // The disk still holds "earlier" here, so read() has to answer from the queue; a queued
        // removal reads as no file.
        EXPECT_EQ(writer.read(file), c.after);
        gate.open();
        writer.drain();
        EXPECT_EQ(readWholeFile(file), c.after);
    }
}

TEST(FileWriter, OutcomesReachTheFrameThreadOnlyWhenDelivered) {
    TestDir dir;
    // A directory already stands where the file "taken" should go, so that write fails and its
    // outcome is false.
    std::filesystem::create_directory(dir.path() / "taken");
    std::vector<std::pair<std::string, bool>> heard;
    const auto caller = std::this_thread::get_id();
    // Each listener checks that it runs on the test's own thread, since the writer's thread may
    // finish the work but not tell of it.
    auto record = [&](const char* name) {
        return [&heard, caller, name](bool written) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            heard.emplace_back(name, written);
        };
    };
    {
        Gate gate;
        FileWriter writer(true);
        gate.attach(writer);
        writer.write(dir.path() / "good", "x", record("good"));
        writer.write(dir.path() / "taken", "x", record("taken"));
        gate.open();
        // Finished or not, nothing is told before a delivery.
        EXPECT_TRUE(heard.empty());
        writer.drain();
        EXPECT_EQ(heard,
                  (std::vector<std::pair<std::string, bool>>{{"good", true}, {"taken", false}}));
        // Outcomes still undelivered when the writer ends are dropped, not told to callers
        // that may be gone; the write itself still lands.
        writer.write(dir.path() / "late", "y", record("late"));
    }
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(readWholeFile(dir.path() / "late"), "y");
}

TEST(FileWriter, EndingTheWriterPutsEveryStagedAndQueuedChangeOnDisk) {
    TestDir dir;
    {
        FileWriter writer(true);
        for (int i = 0; i < 20; ++i)
            writer.write(dir.path() / ("f" + std::to_string(i)), std::to_string(i));
        // Nothing calls endOfStep() or drain() here, so ending the writer has to release the
        // staged change as well as finish the queue.
        writer.stage(dir.path() / "s.cfg", "language=de\n");
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(readWholeFile(dir.path() / ("f" + std::to_string(i))), std::to_string(i));
    EXPECT_EQ(readWholeFile(dir.path() / "s.cfg"), "language=de\n");
}

TEST(FileWriter, WithoutThreadsEveryChangeIsMadeAtOnceOnTheCallersThread) {
    TestDir dir;
    FileWriter writer(false);
    std::vector<std::thread::id> threads;
    writer.setObserver([&threads](const std::filesystem::path&) {
        threads.push_back(std::this_thread::get_id());
    });
    bool told = false;
    writer.write(dir.path() / "r.cfg", "3", [&told](bool written) { told = written; });
    // No drain() comes first: without a thread the contents are on disk when write() returns.
    EXPECT_EQ(readWholeFile(dir.path() / "r.cfg"), "3");
    EXPECT_FALSE(told);  // outcomes still wait for a delivery, as with the thread
    writer.deliverFinished();
    EXPECT_TRUE(told);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace kb
