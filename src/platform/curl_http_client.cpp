/*
 * Runs HTTP requests on one curl multi handle without blocking the caller. send() checks a
 * request, gives it an id and either starts a Transfer or parks a refusal; the answer comes later.
 * poll() moves the transfers on, turns finished ones into responses, frees their handles and then
 * runs the callbacks, so nothing proceeds unless it is called regularly. transfers_ and refused_
 * share one range of ids, and a request is pending while it sits in either map. A download goes to
 * a temporary file and is renamed once complete and accepted.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/log.h"

namespace kb {

namespace {

// The scheme of an absolute address, lower-cased, or empty when it is not one.
std::string schemeOf(const std::string& url) {
    // curl_url_set rejects an address without a scheme, so "news/today" gives an empty result and
    // send() refuses it. Both release calls accept null, so the failure paths need no checks.
    CURLU* u = curl_url();
    std::string scheme;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    return scheme;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// One request's state from send() to drop(). curl keeps raw pointers to this object and to
// errorText, so it must stay at one address while the handle lives; moving the unique_ptr into the
// map does not move it.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::function<void(const HttpResponse&)> done;
    std::string body;
    std::size_t limit = kDocumentBodyLimit;
    std::size_t received = 0;
    bool tooLong = false;
    FILE* file = nullptr;
    std::filesystem::path tempPath, finalPath;
    std::function<bool(const std::filesystem::path&)> accept;
    char errorText[CURL_ERROR_SIZE] = {};
};

// Taking fewer bytes than offered makes curl end the transfer with a write error; a full disk does
// the same through fwrite's short count. With a limit of 1000 and 900 received, 100 more bytes fit
// and 101 set tooLong, by which finish() tells the limit from other write errors.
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

class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(HttpClientConfig config) : config_(std::move(config)) {
        static CurlGlobal global;
        multi_ = curl_multi_init();
        if (!config_.extraCaFile.empty()) loadCaBundle();
    }

    // Open transfers are dropped without running their callbacks, and their easy handles leave the
    // multi handle before it is cleaned up.
    ~CurlHttpClient() override {
        while (!transfers_.empty()) drop(transfers_.begin()->first);
        curl_multi_cleanup(multi_);
    }

    // A refused request gets an ordinary call handle too and is answered by the next poll(), so
    // the callback does not run inside send().
    HttpCall send(HttpRequest request, std::function<void(const HttpResponse&)> done) override {
        const long long id = ++lastId_;
        const std::string scheme = schemeOf(request.url);
        if (scheme != "http" && scheme != "https") {
            refuse(id, std::move(done), "only http and https addresses are fetched");
            return HttpCall(weak_from_this(), id);
        }
        if (request.method != "GET" && request.method != "POST" && request.method != "DELETE") {
            refuse(id, std::move(done), "unsupported method " + request.method);
            return HttpCall(weak_from_this(), id);
        }
        auto t = std::make_unique<Transfer>();
        t->done = std::move(done);
        t->limit = request.maxBodyBytes;
        if (!request.downloadTo.empty() && !openDownload(*t, request)) {
            refuse(id, std::move(t->done), "cannot write beside the download's file");
            return HttpCall(weak_from_this(), id);
        }
        t->easy = curl_easy_init();
        if (!t->easy) {
            closeDownload(*t, false);
            refuse(id, std::move(t->done), "no transfer handle");
            return HttpCall(weak_from_this(), id);
        }
        configure(*t, request, id);
        transfers_[id] = std::move(t);
        curl_multi_add_handle(multi_, transfers_[id]->easy);
        return HttpCall(weak_from_this(), id);
    }

    void poll() override {
        int running = 0;
        curl_multi_perform(multi_, &running);
        std::vector<std::pair<std::function<void(const HttpResponse&)>, HttpResponse>> finished;
        for (auto& [id, refusal] : refused_) finished.emplace_back(std::move(refusal));
        refused_.clear();
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* privateData = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &privateData);
            const long long id = static_cast<long long>(reinterpret_cast<intptr_t>(privateData));
            auto it = transfers_.find(id);
            if (it == transfers_.end()) continue;
            // The result is read and the callback moved out before drop(), because removing the
            // handle invalidates msg and erasing the Transfer destroys its callback.
            HttpResponse response = finish(*it->second, msg->data.result);
            auto done = std::move(it->second->done);
            drop(id);
            finished.emplace_back(std::move(done), std::move(response));
        }
        // Callbacks run last: they may start or cancel requests.
        for (auto& [done, response] : finished)
            if (done) done(response);
    }

    std::size_t pendingCount() const override { return transfers_.size() + refused_.size(); }

    void cancel(long long id) override {
        refused_.erase(id);
        if (transfers_.count(id)) drop(id);
    }

    bool isPending(long long id) const override {
        return transfers_.count(id) > 0 || refused_.count(id) > 0;
    }

  private:
    void refuse(long long id, std::function<void(const HttpResponse&)> done,
                const std::string& why) {
        logLine("http: request refused: " + why);
        HttpResponse response;
        response.error = why;
        refused_[id] = {std::move(done), std::move(response)};
    }

    // A CA blob takes the place of curl's own certificate file, so the bundle has to begin with
    // that file's contents. The added line break keeps the last line of one file from running into
    // the first of the next.
    void loadCaBundle() {
        // The system's certificates stay trusted; the extra file is added to them.
        std::string bundle;
        CURL* probe = curl_easy_init();
        char* systemPath = nullptr;
        if (probe && curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemPath) == CURLE_OK &&
            systemPath) {
            if (auto system = readWholeFile(systemPath)) bundle = *system + "\n";
        }
        if (probe) curl_easy_cleanup(probe);
        if (auto extra = readWholeFile(config_.extraCaFile)) {
            bundle += *extra;
        } else {
            logLine("http: the extra certificate file cannot be read; only the system's are used");
        }
        caBundle_ = bundle;
    }

    // The temporary file lies in the target's directory because a rename replaces a file in one
    // step only within a file system. For "data/pack.zip" the pattern is
    // "data/.pack.zip.tmp-XXXXXX"; mkstemp writes the real name over the X's, so pattern is the
    // file's path afterwards.
    bool openDownload(Transfer& t, const HttpRequest& request) {
        t.finalPath = request.downloadTo;
        t.accept = request.acceptDownload;
        const auto dir =
            t.finalPath.has_parent_path() ? t.finalPath.parent_path() : std::filesystem::path(".");
        std::string pattern =
            (dir / ("." + t.finalPath.filename().string() + ".tmp-XXXXXX")).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) return false;
        t.file = fdopen(fd, "wb");
        if (!t.file) {
            ::close(fd);
            std::error_code ec;
            std::filesystem::remove(pattern, ec);
            return false;
        }
        t.tempPath = pattern;
        return true;
    }

    // Closes the download; with `keep` flushes it to the disk first and reports whether that
    // worked. Without `keep` (or on failure) the temporary file is removed.
    static bool closeDownload(Transfer& t, bool keep) {
        if (!t.file) return false;
        bool good = keep && std::fflush(t.file) == 0 && ::fsync(fileno(t.file)) == 0;
        // fclose stands on the left so that it runs even after a failed flush. It can report a
        // failed write itself, which counts as well.
        good = (std::fclose(t.file) == 0) && good;
        t.file = nullptr;
        if (!good) {
            std::error_code ec;
            std::filesystem::remove(t.tempPath, ec);
        }
        return good;
    }

    void configure(Transfer& t, const HttpRequest& request, long long id) {
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect may lead only to https, even when the first address was plain http.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, config_.connectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, config_.totalTimeoutMs);
        // Ends a transfer whose announced length is over the limit; writeBody() counts the bytes
        // that really come, for answers that announce none.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Kellaby/1.0");
        // The loopback host is never reached through a proxy.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
        if (!caBundle_.empty()) {
            // With NOCOPY curl reads caBundle_ itself, so the string must not change while a
            // handle exists. It is set once, in the constructor.
            curl_blob blob{caBundle_.data(), caBundle_.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        for (const auto& [name, value] : request.headers)
            t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
        if (!request.contentType.empty())
            t.headers =
                curl_slist_append(t.headers, ("Content-Type: " + request.contentType).c_str());
        if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
        if (request.method == "POST") {
            // The size goes first: without it curl measures the body with strlen and stops at a
            // zero byte. The body is copied because the request is gone once send() returns.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        } else if (request.method == "DELETE") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
    }

    // Without a download, ok means that an answer arrived, whatever its status: a 404 page gives
    // ok with status 404, so the caller must look at status. A download needs a 2xx status, a
    // complete write, the accept check and the rename; if one of them fails, the target keeps its
    // old content.
    HttpResponse finish(Transfer& t, CURLcode result) {
        HttpResponse response;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
        if (t.tooLong || result == CURLE_FILESIZE_EXCEEDED) {
            response.status = 0;
            response.tooLong = true;
            response.error = "the answer is longer than " + std::to_string(t.limit) + " bytes";
        } else if (result != CURLE_OK) {
            response.status = 0;
            response.error = curl_easy_strerror(result);
            if (t.errorText[0]) response.error += std::string(": ") + t.errorText;
        } else if (t.file) {
            const bool success = response.status >= 200 && response.status < 300;
            // Closing comes before accept, so the check reads a complete file.
            if (!closeDownload(t, success)) {
                response.error = success ? "the download could not be written"
                                         : "status " + std::to_string(response.status);
            } else if (t.accept && !t.accept(t.tempPath)) {
                response.error = "the download was not accepted";
            } else {
                std::error_code ec;
                std::filesystem::rename(t.tempPath, t.finalPath, ec);
                if (ec)
                    response.error = "the download could not be put in place";
                else
                    response.ok = true;
            }
        } else {
            response.ok = true;
            response.body = std::move(t.body);
        }
        if (!response.error.empty()) logLine("http: request failed: " + response.error);
        return response;
    }

    // The handle leaves the multi handle before it is freed, and the header list outlives the
    // handle that refers to it. Removing tempPath clears up a download that was cancelled, not
    // accepted or not renamed; after a successful rename that name is gone and the call does
    // nothing.
    void drop(long long id) {
        auto it = transfers_.find(id);
        if (it == transfers_.end()) return;
        Transfer& t = *it->second;
        curl_multi_remove_handle(multi_, t.easy);
        curl_easy_cleanup(t.easy);
        curl_slist_free_all(t.headers);
        closeDownload(t, false);
        if (!t.tempPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(t.tempPath, ec);
        }
        transfers_.erase(it);
    }

    HttpClientConfig config_;
    CURLM* multi_ = nullptr;
    std::string caBundle_;
    long long lastId_ = 0;
    std::map<long long, std::unique_ptr<Transfer>> transfers_;
    std::map<long long, std::pair<std::function<void(const HttpResponse&)>, HttpResponse>> refused_;
};

}  // namespace

// The client must be owned by a shared_ptr, because send() builds its call handles from
// weak_from_this().
std::shared_ptr<HttpClient> createCurlHttpClient(HttpClientConfig config) {
    return std::make_shared<CurlHttpClient>(std::move(config));
}

}  // namespace kb
