#include "platform/curl_transfers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/curl_library.h"

namespace kb {

namespace {

// How long the thread sleeps at most when neither the network nor the client wakes it.
constexpr int kIdleWaitMs = 1000;

struct Transfer {
    long long id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::size_t limit = kDocumentBodyLimit;
    std::size_t received = 0;
    bool tooLong = false;
    FILE* file = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->received + n > t->limit) {
        t->tooLong = true;
        return 0;  // curl stops the transfer
    }
    t->received += n;
    if (t->file) return std::fwrite(data, 1, n, t->file);
    t->body.append(data, n);
    return n;
}

TransferResult failure(long long id, const std::string& why) {
    TransferResult r;
    r.id = id;
    r.response.error = why;
    return r;
}

void closeFile(FILE*& file) {
    if (file) std::fclose(file);
    file = nullptr;
}

// Where the trusted certificates come from, worked out once for the thread's life. libcurl
// keeps the store it read from a CA file in the multi handle and reuses it for every later
// handshake, but only when the certificates come from that one file: a certificate directory
// (the system default here) or an in-memory bundle make it read the whole store again at each
// handshake, tens of milliseconds every time. So the system's bundle file is named alone, and
// an extra certificate file is joined to it in an anonymous in-memory file named by its
// /proc/self/fd path.
class TrustedCertificates {
  public:
    ~TrustedCertificates() {
        if (memfd_ >= 0) ::close(memfd_);
    }

    void prepare(const CurlLibrary& curl, const std::filesystem::path& extraFile,
                 std::vector<std::string>& notes) {
        std::string systemFile;
        if (CURL* probe = curl.easyInit()) {
            char* path = nullptr;
            if (curl.easyGetinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path)
                systemFile = path;
            curl.easyCleanup(probe);
        }
        if (extraFile.empty()) {
            if (!systemFile.empty() && ::access(systemFile.c_str(), R_OK) == 0) file_ = systemFile;
            return;  // otherwise libcurl's own defaults stay
        }
        std::string bundle;
        if (!systemFile.empty()) {
            if (auto system = readWholeFile(systemFile)) bundle = *system + "\n";
        }
        if (auto extra = readWholeFile(extraFile)) {
            bundle += *extra;
        } else {
            notes.push_back(
                "http: the extra certificate file cannot be read; only the system's are used");
        }
        if (!inMemoryFile(bundle)) blob_ = std::move(bundle);
    }

    void apply(const CurlLibrary& curl, CURL* easy) {
        if (!file_.empty()) {
            curl.easySetopt(easy, CURLOPT_CAINFO, file_.c_str());
            curl.easySetopt(easy, CURLOPT_CAPATH, nullptr);
        } else if (!blob_.empty()) {
            curl_blob blob{blob_.data(), blob_.size(), CURL_BLOB_NOCOPY};
            curl.easySetopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
    }

  private:
    bool inMemoryFile(const std::string& bundle) {
        const int fd = ::memfd_create("kellaby-certificates", MFD_CLOEXEC);
        if (fd < 0) return false;
        std::size_t written = 0;
        while (written < bundle.size()) {
            const ssize_t n = ::write(fd, bundle.data() + written, bundle.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (written != bundle.size() || ::access(path.c_str(), R_OK) != 0) {
            ::close(fd);
            return false;
        }
        memfd_ = fd;
        file_ = path;
        return true;
    }

    std::string file_;  // the one CA file every handshake reads, when there is one
    std::string blob_;  // the joined bundle, when no in-memory file could be made
    int memfd_ = -1;
};

// The thread's own state: the library, the multi handle and the transfers under way.
class TransferLoop {
  public:
    TransferLoop(const CurlLibrary& curl, CURLM* multi, const HttpClientConfig& config,
                 TrustedCertificates& trust)
        : curl_(curl), multi_(multi), config_(config), trust_(trust) {}

    ~TransferLoop() {
        while (!running_.empty()) drop(running_.begin()->first);
    }

    void start(TransferJob& job, std::vector<TransferResult>& done) {
        auto t = std::make_unique<Transfer>();
        t->id = job.id;
        t->limit = job.limit;
        t->file = job.file;
        job.file = nullptr;
        t->easy = curl_.easyInit();
        if (!t->easy) {
            closeFile(t->file);
            done.push_back(failure(job.id, "no transfer handle"));
            return;
        }
        configure(*t, job);
        Transfer& placed = *t;
        running_[job.id] = std::move(t);
        // A handle the multi refuses would never finish: answer the call with the reason now.
        if (const CURLMcode added = curl_.multiAddHandle(multi_, placed.easy); added != CURLM_OK) {
            drop(job.id);
            done.push_back(failure(job.id, "cannot start the transfer (multi handle error " +
                                               std::to_string(static_cast<int>(added)) + ")"));
        }
    }

    void drop(long long id) {
        auto it = running_.find(id);
        if (it == running_.end()) return;
        Transfer& t = *it->second;
        curl_.multiRemoveHandle(multi_, t.easy);
        curl_.easyCleanup(t.easy);
        curl_.slistFreeAll(t.headers);
        closeFile(t.file);
        running_.erase(it);
    }

    // Moves every transfer on and collects those that ended.
    void perform(std::vector<TransferResult>& done) {
        int running = 0;
        curl_.multiPerform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_.multiInfoRead(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* privateData = nullptr;
            curl_.easyGetinfo(msg->easy_handle, CURLINFO_PRIVATE, &privateData);
            const long long id = static_cast<long long>(reinterpret_cast<intptr_t>(privateData));
            auto it = running_.find(id);
            if (it == running_.end()) continue;
            done.push_back(finish(*it->second, msg->data.result));
            drop(id);
        }
    }

  private:
    void configure(Transfer& t, const TransferJob& job) {
        CURL* e = t.easy;
        auto set = curl_.easySetopt;
        set(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<intptr_t>(t.id)));
        set(e, CURLOPT_URL, job.url.c_str());
        set(e, CURLOPT_NOSIGNAL, 1L);
        set(e, CURLOPT_PROTOCOLS_STR, "http,https");
        set(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        set(e, CURLOPT_FOLLOWLOCATION, 1L);
        set(e, CURLOPT_MAXREDIRS, 5L);
        set(e, CURLOPT_CONNECTTIMEOUT_MS, config_.connectTimeoutMs);
        set(e, CURLOPT_TIMEOUT_MS, config_.totalTimeoutMs);
        set(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
        set(e, CURLOPT_ACCEPT_ENCODING, "");
        set(e, CURLOPT_USERAGENT, "Kellaby/1.0");
        // The loopback host is never reached through a proxy.
        set(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        // Dropping a transfer whose name lookup hangs leaves the lookup to end on its own
        // instead of waiting for it, so neither a cancel nor the end of the client stalls here.
        set(e, CURLOPT_QUICK_EXIT, 1L);
        set(e, CURLOPT_WRITEFUNCTION, writeBody);
        set(e, CURLOPT_WRITEDATA, &t);
        set(e, CURLOPT_ERRORBUFFER, t.errorText);
        trust_.apply(curl_, e);
        for (const auto& [name, value] : job.headers)
            t.headers = curl_.slistAppend(t.headers, (name + ": " + value).c_str());
        if (!job.contentType.empty())
            t.headers = curl_.slistAppend(t.headers, ("Content-Type: " + job.contentType).c_str());
        if (t.headers) set(e, CURLOPT_HTTPHEADER, t.headers);
        if (job.method == "POST") {
            set(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
            set(e, CURLOPT_COPYPOSTFIELDS, job.body.c_str());
        } else if (job.method == "DELETE") {
            set(e, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
    }

    TransferResult finish(Transfer& t, CURLcode result) {
        TransferResult r;
        r.id = t.id;
        HttpResponse& response = r.response;
        curl_.easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
        if (t.tooLong || result == CURLE_FILESIZE_EXCEEDED) {
            response.status = 0;
            response.tooLong = true;
            response.error = "the answer is longer than " + std::to_string(t.limit) + " bytes";
        } else if (result != CURLE_OK) {
            response.status = 0;
            response.error = curl_.easyStrerror(result);
            if (t.errorText[0]) response.error += std::string(": ") + t.errorText;
        } else {
            response.ok = true;
            if (t.file) {
                // Only a whole 2xx answer is worth the flush to the disk.
                const bool success = response.status >= 200 && response.status < 300;
                r.fileKept = success && std::fflush(t.file) == 0 && ::fsync(fileno(t.file)) == 0;
            } else {
                response.body = std::move(t.body);
            }
        }
        if (t.file) {
            r.fileKept = (std::fclose(t.file) == 0) && r.fileKept;
            t.file = nullptr;
        }
        return r;
    }

    const CurlLibrary& curl_;
    CURLM* multi_;
    const HttpClientConfig& config_;
    TrustedCertificates& trust_;
    std::map<long long, std::unique_ptr<Transfer>> running_;
};

}  // namespace

CurlTransfers::~CurlTransfers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        wake();
    }
    if (thread_.joinable()) thread_.join();
    for (TransferJob& job : jobs_) closeFile(job.file);
}

void CurlTransfers::wake() {
    if (wakeup_) wakeup_(multi_);
    changed_.notify_one();
}

void CurlTransfers::add(TransferJob job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake();
    }
    if (thread_.joinable()) return;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        // No thread to be had: the jobs fail now, and the next request tries again.
        std::lock_guard lock(mutex_);
        for (TransferJob& queued : jobs_) {
            closeFile(queued.file);
            finished_.push_back(failure(queued.id, std::string("no transfer thread: ") + e.what()));
        }
        jobs_.clear();
    }
}

void CurlTransfers::cancel(long long id) {
    std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->id == id) {
            closeFile(it->file);
            jobs_.erase(it);
            return;
        }
    }
    cancels_.push_back(id);
    wake();
}

void CurlTransfers::finishNow(TransferResult result) {
    std::lock_guard lock(mutex_);
    finished_.push_back(std::move(result));
}

std::deque<TransferResult> CurlTransfers::takeFinished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

std::vector<std::string> CurlTransfers::takeNotes() {
    std::lock_guard lock(mutex_);
    return std::exchange(notes_, {});
}

void CurlTransfers::failEveryJob(const std::string& why) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        for (TransferJob& job : jobs_) {
            closeFile(job.file);
            finished_.push_back(failure(job.id, why));
        }
        jobs_.clear();
    }
}

void CurlTransfers::run() {
    CurlLibrary curl;
    std::string why;
    if (!curl.load(config_.curlLibrary, why)) return failEveryJob(why);
    CURLM* multi = curl.multiInit();
    if (!multi) return failEveryJob("libcurl made no multi handle");
    TrustedCertificates trust;
    {
        std::vector<std::string> notes;
        trust.prepare(curl, config_.extraCaFile, notes);
        std::lock_guard lock(mutex_);
        notes_.insert(notes_.end(), notes.begin(), notes.end());
        multi_ = multi;
        wakeup_ = curl.multiWakeup;
    }
    {
        TransferLoop loop(curl, multi, config_, trust);
        for (;;) {
            std::deque<TransferJob> jobs;
            std::vector<long long> cancels;
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                jobs.swap(jobs_);
                cancels.swap(cancels_);
            }
            std::vector<TransferResult> done;
            for (TransferJob& job : jobs) loop.start(job, done);
            for (long long id : cancels) loop.drop(id);
            loop.perform(done);
            if (!done.empty()) {
                std::lock_guard lock(mutex_);
                for (TransferResult& r : done) finished_.push_back(std::move(r));
            }
            // Returns early when a socket is ready, curl's own timer is due or the client
            // calls wake().
            curl.multiPoll(multi, nullptr, 0, kIdleWaitMs, nullptr);
        }
        // The client may no longer wake a handle that is going away.
        std::lock_guard lock(mutex_);
        wakeup_ = nullptr;
        multi_ = nullptr;
    }
    curl.multiCleanup(multi);
}

}  // namespace kb
