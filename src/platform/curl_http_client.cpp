#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/curl_transfers.h"
#include "platform/http_client.h"
#include "platform/log.h"

namespace kb {

namespace {

// The scheme of an absolute "scheme://…" address, lower-cased, or empty when it is not one.
// The full check of the address is libcurl's, on the transfer thread.
std::string schemeOf(const std::string& url) {
    const auto end = url.find("://");
    if (end == std::string::npos || end == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool fits =
            std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!fits) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// What the client's own thread keeps of a request until its answer is delivered: everything
// that belongs to the caller.
struct Call {
    std::function<void(const HttpResponse&)> done;
    std::function<bool(const std::filesystem::path&)> accept;
    std::filesystem::path tempPath, finalPath;
};

void removeFile(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Requests run on the transfer thread (CurlTransfers); this side keeps the callers' calls and
// hands each answer over from poll(). Every member here belongs to the thread that calls send
// and poll.
class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(HttpClientConfig config)
        : transfers_(std::make_unique<CurlTransfers>(std::move(config))) {}

    ~CurlHttpClient() override {
        // The transfer thread stops first, so nothing writes to a file removed here.
        transfers_.reset();
        for (auto& [id, call] : calls_) removeFile(call.tempPath);
    }

    HttpCall send(HttpRequest request, std::function<void(const HttpResponse&)> done) override {
        const long long id = ++lastId_;
        Call& call = calls_[id];
        call.done = std::move(done);
        const std::string scheme = schemeOf(request.url);
        if (scheme != "http" && scheme != "https") {
            refuse(id, "only http and https addresses are fetched");
            return HttpCall(weak_from_this(), id);
        }
        if (request.method != "GET" && request.method != "POST" && request.method != "DELETE") {
            refuse(id, "unsupported method " + request.method);
            return HttpCall(weak_from_this(), id);
        }
        TransferJob job;
        if (!request.downloadTo.empty()) {
            job.file = openDownload(call, request);
            if (!job.file) {
                refuse(id, "cannot write beside the download's file");
                return HttpCall(weak_from_this(), id);
            }
        }
        job.id = id;
        job.method = std::move(request.method);
        job.url = std::move(request.url);
        job.body = std::move(request.body);
        job.contentType = std::move(request.contentType);
        job.headers = std::move(request.headers);
        job.limit = request.maxBodyBytes;
        transfers_->add(std::move(job));
        return HttpCall(weak_from_this(), id);
    }

    void poll() override {
        for (const std::string& note : transfers_->takeNotes()) logLine(note);
        std::deque<TransferResult> finished = transfers_->takeFinished();
        // One at a time: a callback may cancel a call whose answer is further down the list.
        for (TransferResult& result : finished) {
            auto it = calls_.find(result.id);
            if (it == calls_.end()) continue;  // cancelled after it finished
            Call call = std::move(it->second);
            calls_.erase(it);
            HttpResponse response = complete(call, result);
            if (call.done) call.done(response);
        }
    }

    std::size_t pendingCount() const override { return calls_.size(); }

    void cancel(long long id) override {
        auto it = calls_.find(id);
        if (it == calls_.end()) return;
        // The transfer thread may still write to the open file; on this system that goes to
        // the removed file's storage, never to a new file of the same name.
        removeFile(it->second.tempPath);
        calls_.erase(it);
        transfers_->cancel(id);
    }

    bool isPending(long long id) const override { return calls_.count(id) > 0; }

  private:
    void refuse(long long id, const std::string& why) {
        logLine("http: request refused: " + why);
        TransferResult result;
        result.id = id;
        result.response.error = why;
        result.logged = true;
        transfers_->finishNow(std::move(result));
    }

    static FILE* openDownload(Call& call, const HttpRequest& request) {
        call.finalPath = request.downloadTo;
        call.accept = request.acceptDownload;
        const auto dir = call.finalPath.has_parent_path() ? call.finalPath.parent_path()
                                                          : std::filesystem::path(".");
        std::string pattern =
            (dir / ("." + call.finalPath.filename().string() + ".tmp-XXXXXX")).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) return nullptr;
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            removeFile(pattern);
            return nullptr;
        }
        call.tempPath = pattern;
        return file;
    }

    // Turns what the network gave into the caller's answer; a download is checked and put in
    // place here, on the caller's thread, as its check belongs to the caller.
    static HttpResponse complete(Call& call, TransferResult& result) {
        HttpResponse response = std::move(result.response);
        if (response.ok && !call.tempPath.empty()) {
            response.ok = false;
            const bool success = response.status >= 200 && response.status < 300;
            if (!result.fileKept) {
                response.error = success ? "the download could not be written"
                                         : "status " + std::to_string(response.status);
            } else if (call.accept && !call.accept(call.tempPath)) {
                response.error = "the download was not accepted";
            } else {
                std::error_code ec;
                std::filesystem::rename(call.tempPath, call.finalPath, ec);
                if (ec)
                    response.error = "the download could not be put in place";
                else
                    response.ok = true;
            }
        }
        if (!response.ok) removeFile(call.tempPath);
        if (!response.error.empty() && !result.logged)
            logLine("http: request failed: " + response.error);
        return response;
    }

    std::unique_ptr<CurlTransfers> transfers_;
    long long lastId_ = 0;
    std::map<long long, Call> calls_;
};

}  // namespace

// The client must be owned by a shared_ptr, because send() builds its call handles from
// weak_from_this().
std::shared_ptr<HttpClient> createCurlHttpClient(HttpClientConfig config) {
    return std::make_shared<CurlHttpClient>(std::move(config));
}

}  // namespace kb
