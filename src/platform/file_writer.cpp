/*
 * Keeps whole-file replacements and removals off the caller's thread where threads exist, and
 * makes them in place otherwise. A change goes from the staged map, or directly from write() and
 * remove(), through give() into a queue that run() empties one change at a time. Outcomes come
 * back through a list, and their callbacks run only inside deliverFinished(), on the thread that
 * calls it. The mutex guards the queue, the pending contents, the counters and the outcomes; the
 * staged map is used without it, so staging, writing and reading belong to one thread.
 */
#include "platform/file_writer.h"

#include <system_error>

#include "platform/atomic_file.h"
#include "platform/log.h"

namespace kb {

bool FileWriter::threadsAvailable() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return true;
#endif
}

FileWriter::FileWriter(bool threaded) : threaded_(threaded && threadsAvailable()) {
    if (threaded_) thread_ = std::thread([this] { run(); });
}

FileWriter::~FileWriter() {
    // Staged contents must be queued before the stop flag is set; run() then empties the queue
    // before it returns. Callbacks still waiting for an outcome are not called.
    handStaged();
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileWriter::write(const std::filesystem::path& path, std::string contents, Done done) {
    give(path, std::move(contents), std::move(done));
}

void FileWriter::remove(const std::filesystem::path& path, Done done) {
    staged_.erase(path);
    give(path, std::nullopt, std::move(done));
}

void FileWriter::stage(const std::filesystem::path& path, std::string contents) {
    staged_.insert_or_assign(path, std::move(contents));
}

void FileWriter::give(const std::filesystem::path& path, std::optional<std::string> contents,
                      Done done) {
    // A staged change is older than this one: it must not land after it.
    if (auto found = staged_.find(path); found != staged_.end()) staged_.erase(found);
    // The change is made before give() returns, but its callback still waits for
    // deliverFinished(), as it does with a thread.
    if (!threaded_) {
        Change change{path, std::move(contents), {}};
        if (done) change.done.push_back(std::move(done));
        {
            std::unique_lock lock(mutex_);
            ++writes_[path];
        }
        const bool written = apply(change);
        if (!change.done.empty()) {
            std::unique_lock lock(mutex_);
            outcomes_.push_back({std::move(change.done), written});
        }
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // Holds the newest contents and how many changes of this path are queued or being written,
        // so read() sees them before the disk does. An empty optional stands for a removal.
        auto& [newest, count] = pending_[path];
        newest = contents;
        // A change of the same file that has not started yet takes the new contents instead,
        // keeping its place in the queue.
        for (Change& queued : queue_) {
            // With A, B and then A again queued, the second A is written before B, and both of A's
            // callbacks get that one outcome. Order between different files is therefore not kept.
            if (queued.path != path) continue;
            queued.contents = std::move(contents);
            if (done) {
                ++awaitingOutcomes_;
                queued.done.push_back(std::move(done));
            }
            return;
        }
        ++count;
        if (done) ++awaitingOutcomes_;
        Change change{path, std::move(contents), {}};
        if (done) change.done.push_back(std::move(done));
        queue_.push_back(std::move(change));
    }
    wake_.notify_one();
}

bool FileWriter::apply(const Change& change) {
    // Runs on the writer thread when there is one, without the mutex held.
    if (observer_) observer_(change.path);
    if (change.contents) return writeFileAtomically(change.path, *change.contents);
    std::error_code error;
    // A file that does not exist sets no error, so removing it counts as success.
    std::filesystem::remove(change.path, error);
    if (error) {
        logLine("file: cannot remove " + change.path.string() + " (" + error.message() + ")");
        return false;
    }
    return true;
}

void FileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to write
        Change change = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, or drain() could see an empty queue while this
        // change is still unwritten.
        writing_ = true;
        ++writes_[change.path];
        lock.unlock();
        const bool written = apply(change);
        lock.lock();
        writing_ = false;
        // If a newer change of this path was queued during the write, the count drops from 2 to 1
        // and the entry stays for read().
        if (auto found = pending_.find(change.path);
            found != pending_.end() && --found->second.second <= 0)
            pending_.erase(found);
        awaitingOutcomes_ -= static_cast<int>(change.done.size());
        if (!change.done.empty()) outcomes_.push_back({std::move(change.done), written});
        if (queue_.empty()) idle_.notify_all();
    }
}

std::optional<std::string> FileWriter::read(const std::filesystem::path& path) const {
    if (auto found = staged_.find(path); found != staged_.end()) return found->second;
    {
        std::unique_lock lock(mutex_);
        if (auto found = pending_.find(path); found != pending_.end()) return found->second.first;
    }
    return readWholeFile(path);
}

void FileWriter::handStaged() {
    std::map<std::filesystem::path, std::string> staged;
    // give() erases from the staged map, so the loop walks a separate one.
    staged.swap(staged_);
    for (auto& [path, contents] : staged) give(path, std::move(contents), {});
}

void FileWriter::endOfStep() {
    handStaged();
    deliverFinished();
}

void FileWriter::deliverFinished() {
    std::vector<Outcome> outcomes;
    {
        std::unique_lock lock(mutex_);
        outcomes.swap(outcomes_);
    }
    // Outside the lock: a callback may write again.
    for (Outcome& outcome : outcomes)
        for (Done& done : outcome.done) done(outcome.written);
}

void FileWriter::drain() {
    // An outcome may start the next change (a marker written once its document is kept), so
    // the rounds go on until one starts nothing; the bound only guards against callers that
    // would write each other's files forever.
    for (int round = 0; round < 16; ++round) {
        handStaged();
        if (threaded_) {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
        }
        deliverFinished();
        std::unique_lock lock(mutex_);
        if (staged_.empty() && queue_.empty() && !writing_ && outcomes_.empty()) return;
    }
}

bool FileWriter::busy() const {
    if (!staged_.empty()) return true;
    std::unique_lock lock(mutex_);
    // A change without a callback does not count here once it is queued.
    return awaitingOutcomes_ > 0 || !outcomes_.empty();
}

int FileWriter::writesOf(const std::filesystem::path& path) const {
    std::unique_lock lock(mutex_);
    const auto found = writes_.find(path);
    return found == writes_.end() ? 0 : found->second;
}

void replaceFile(FileWriter* writer, const std::filesystem::path& path, std::string contents,
                 FileWriter::Done done) {
    if (writer) {
        writer->write(path, std::move(contents), std::move(done));
        return;
    }
    // Without a writer the callback runs before this returns.
    const bool written = writeFileAtomically(path, contents);
    if (done) done(written);
}

std::optional<std::string> readFile(const FileWriter* writer, const std::filesystem::path& path) {
    return writer ? writer->read(path) : readWholeFile(path);
}

}  // namespace kb
