#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kb {

// The one place where the game's files are replaced while it runs, so that no frame waits for
// the disk. Each replacement is writeFileAtomically() (temporary file, flush, rename, directory
// flush), done on one writer thread, one file at a time.
//
// When a file is safe on disk:
//   - write() and remove() hand the change to the writer at once; it is on disk (renamed into
//     place, its directory flushed) as soon as the writer reaches it. The writer takes changes
//     in the order given, so the wait is bounded by the changes queued before it, one atomic
//     write each.
//   - stage() holds the change until the end of the frame step in which it was made
//     (endOfStep()), then hands it over like write(): a file changed several times in one step
//     is written once, with its last contents.
//   - A caller that must know a change survives a killed process before it goes on calls
//     drain(), which waits until everything given so far is on disk. The game drains at exit
//     and when it is sent to the background; nothing else needs more than the rules above.
// A change to a file that has not started yet is replaced by a later change to the same file,
// so a file never falls behind by more than one write.
//
// Without threads (the browser build, or `threaded` false) every change is made at once on the
// caller's thread, staged ones at endOfStep(); the interface and its promises are the same.
// All functions are called from one thread, the frame's, except where said.
class FileWriter {
  public:
    // Told whether the change reached the disk; called on the frame thread, from
    // deliverFinished() or drain(), never from the destructor.
    using Done = std::function<void(bool written)>;

    explicit FileWriter(bool threaded = threadsAvailable());
    // Waits for every change given so far, staged ones included, then stops the writer. Done
    // callbacks not yet delivered are dropped: their callers may be gone.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // True where the build can run the writer thread (not in the browser).
    static bool threadsAvailable();

    // Replaces `path` with `contents` (see above for when it is on disk). `done`, if given, hears
    // the outcome; a failure is also logged by the write itself.
    void write(const std::filesystem::path& path, std::string contents, Done done = {});
    // Removes `path` (absent is fine), in order with the writes of the same file.
    void remove(const std::filesystem::path& path, Done done = {});
    // Replaces `path` with `contents` when the current frame step ends; a later stage() of the
    // same file in the same step replaces this one.
    void stage(const std::filesystem::path& path, std::string contents);

    // The contents `path` will have once the writer is done with it: the last change given or
    // staged for it, else what the disk holds (readWholeFile()). Nothing when the last change
    // removes it or the file is absent.
    std::optional<std::string> read(const std::filesystem::path& path) const;

    // Hands the staged changes to the writer and delivers the outcomes of finished changes.
    // Called once at the end of every frame step.
    void endOfStep();
    // Delivers the outcomes of the changes the writer has finished since the last call.
    void deliverFinished();
    // Hands over the staged changes, waits until the writer has finished everything, then
    // delivers every outcome; changes those outcomes start are waited for too.
    void drain();

    // True while a step has work here: a change is staged, or a change whose caller wants its
    // outcome is unfinished or its outcome undelivered. (A change nobody waits for does not
    // keep the frame loop awake.)
    bool busy() const;
    // How many times `path` was written (or removed) so far, successfully or not.
    int writesOf(const std::filesystem::path& path) const;
    // Called on the thread doing the change, just before each one; for tests that check which
    // thread writes. Set before the first change.
    void setObserver(std::function<void(const std::filesystem::path&)> observer) {
        observer_ = std::move(observer);
    }

  private:
    struct Change {
        std::filesystem::path path;
        std::optional<std::string> contents;  // nothing: remove the file
        std::vector<Done> done;
    };
    struct Outcome {
        std::vector<Done> done;
        bool written = false;
    };

    void handStaged();
    void give(const std::filesystem::path& path, std::optional<std::string> contents, Done done);
    bool apply(const Change& change);
    void finish(Change& change, bool written);
    void run();

    const bool threaded_;
    std::function<void(const std::filesystem::path&)> observer_;
    std::map<std::filesystem::path, std::string> staged_;  // frame thread only

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer: work or stop
    std::condition_variable idle_;  // drain(): the queue ran empty
    std::deque<Change> queue_;
    // The newest contents of each file with a change not yet finished, and how many such changes.
    std::map<std::filesystem::path, std::pair<std::optional<std::string>, int>> pending_;
    std::vector<Outcome> outcomes_;
    int awaitingOutcomes_ = 0;  // done callbacks of changes not finished yet
    std::map<std::filesystem::path, int> writes_;
    bool writing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// write() through `writer`, or, with none (a part built alone in a test), writeFileAtomically()
// at once with `done` told before this returns.
void replaceFile(FileWriter* writer, const std::filesystem::path& path, std::string contents,
                 FileWriter::Done done = {});
// read() through `writer`, or readWholeFile() with none.
std::optional<std::string> readFile(const FileWriter* writer, const std::filesystem::path& path);

}  // namespace kb
