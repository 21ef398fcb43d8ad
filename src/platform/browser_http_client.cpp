// The browser build's HTTP client: each request goes through the page's fetch (the bridge in
// web/pre.js), which keeps a byte count while the body streams in and aborts past the cap,
// and holds the connect and whole-request time limits; poll() hands the finished answers over
// in the order they finished. Downloads are written beside their file and put in place here,
// as on the desktop.

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/http_client.h"
#include "platform/log.h"

namespace kb {

namespace {

struct Call {
    std::function<void(const HttpResponse&)> done;
    std::filesystem::path downloadTo;
    std::function<bool(const std::filesystem::path&)> accept;
};

std::string schemeOf(const std::string& url) {
    const auto end = url.find("://");
    if (end == std::string::npos) return {};
    std::string scheme = url.substr(0, end);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// A text the page handed over (allocated there with _malloc), taken and freed.
std::string takeText(char* p) {
    if (!p) return {};
    std::string s(p);
    std::free(p);
    return s;
}

class BrowserHttpClient final : public HttpClient {
  public:
    explicit BrowserHttpClient(HttpClientConfig config) : config_(std::move(config)) {}

    ~BrowserHttpClient() override {
        for (auto& [id, call] : calls_)
            EM_ASM({ Module["kellabyHttpCancel"]($0); }, static_cast<double>(id));
    }

    HttpCall send(HttpRequest request, std::function<void(const HttpResponse&)> done) override {
        const long long id = ++lastId_;
        Call& call = calls_[id];
        call.done = std::move(done);
        call.downloadTo = request.downloadTo;
        call.accept = request.acceptDownload;
        const std::string scheme = schemeOf(request.url);
        if (scheme != "http" && scheme != "https") {
            refuse(id, "only http and https addresses are fetched");
        } else if (request.method != "GET" && request.method != "POST" &&
                   request.method != "DELETE") {
            refuse(id, "unsupported method " + request.method);
        } else {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [name, value] : request.headers) headers[name] = value;
            if (request.method == "POST" && !request.contentType.empty())
                headers["Content-Type"] = request.contentType;
            const std::string headerText = headers.dump();
            // The page's ids are numbers below 2^53; these count up from 1.
            EM_ASM(
                {
                    Module["kellabyHttpStart"]($0, UTF8ToString($1), UTF8ToString($2),
                                               UTF8ToString($3), HEAPU8.slice($4, $4 + $5), $6, $7,
                                               $8);
                },
                static_cast<double>(id), request.method.c_str(), request.url.c_str(),
                headerText.c_str(), request.body.data(), request.body.size(),
                static_cast<double>(request.maxBodyBytes),
                static_cast<double>(config_.connectTimeoutMs),
                static_cast<double>(config_.totalTimeoutMs));
        }
        return HttpCall(weak_from_this(), id);
    }

    void poll() override {
        // Refusals first (they were due at once), then the page's answers in finishing order.
        // One at a time: a callback may cancel a call whose answer is further down the list.
        std::map<long long, HttpResponse> refused = std::move(refused_);
        refused_.clear();
        for (auto& [id, response] : refused) deliver(id, response);
        for (;;) {
            const double next = EM_ASM_DOUBLE({ return Module["kellabyHttpNext"](); });
            if (next <= 0) break;
            const long long id = static_cast<long long>(next);
            HttpResponse response;
            response.status = EM_ASM_INT({ return Module["kellabyHttpCurrent"].status; });
            response.tooLong = EM_ASM_INT({ return Module["kellabyHttpCurrent"].tooLong ? 1 : 0; });
            response.error = takeText(reinterpret_cast<char*>(EM_ASM_INT({
                var e = Module["kellabyHttpCurrent"].error;
                if (!e) return 0;
                var n = lengthBytesUTF8(e) + 1;
                var p = _malloc(n);
                if (p) stringToUTF8(e, p, n);
                return p;
            })));
            const int size = EM_ASM_INT({
                var b = Module["kellabyHttpCurrent"].body;
                return b ? b.length : 0;
            });
            response.body.resize(static_cast<size_t>(size));
            if (size > 0)
                EM_ASM({ HEAPU8.set(Module["kellabyHttpCurrent"].body, $0); },
                       response.body.data());
            response.ok = response.status > 0 && response.error.empty() && !response.tooLong;
            deliver(id, response);
        }
    }

    std::size_t pendingCount() const override { return calls_.size(); }

    void cancel(long long id) override {
        if (calls_.erase(id) == 0) return;
        refused_.erase(id);
        EM_ASM({ Module["kellabyHttpCancel"]($0); }, static_cast<double>(id));
    }

    bool isPending(long long id) const override { return calls_.count(id) > 0; }

  private:
    void refuse(long long id, const std::string& why) {
        logLine("http: request refused: " + why);
        HttpResponse r;
        r.error = why;
        refused_[id] = r;
    }

    void deliver(long long id, HttpResponse& response) {
        auto it = calls_.find(id);
        if (it == calls_.end()) return;  // cancelled after it finished
        Call call = std::move(it->second);
        calls_.erase(it);
        if (!call.downloadTo.empty()) putInPlace(call, response);
        if (!response.error.empty()) logLine("http: request failed: " + response.error);
        if (call.done) call.done(response);
    }

    // A 2xx answer the caller accepts replaces the download's file; anything else leaves the
    // old file as it was.
    static void putInPlace(Call& call, HttpResponse& response) {
        if (!response.ok) return;
        response.ok = false;
        std::string body = std::move(response.body);
        response.body.clear();
        if (response.status < 200 || response.status >= 300) {
            response.error = "status " + std::to_string(response.status);
            return;
        }
        const auto dir = call.downloadTo.has_parent_path() ? call.downloadTo.parent_path()
                                                           : std::filesystem::path(".");
        const std::filesystem::path temp =
            dir / ("." + call.downloadTo.filename().string() + ".tmp-download");
        std::error_code ec;
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(body.data(), static_cast<std::streamsize>(body.size()));
            if (!out) {
                std::filesystem::remove(temp, ec);
                response.error = "the download could not be written";
                return;
            }
        }
        if (call.accept && !call.accept(temp)) {
            response.error = "the download was not accepted";
        } else {
            std::filesystem::rename(temp, call.downloadTo, ec);
            if (ec)
                response.error = "the download could not be put in place";
            else
                response.ok = true;
        }
        if (!response.ok) std::filesystem::remove(temp, ec);
    }

    HttpClientConfig config_;
    long long lastId_ = 0;
    std::map<long long, Call> calls_;
    std::map<long long, HttpResponse> refused_;
};

}  // namespace

std::shared_ptr<HttpClient> createBrowserHttpClient(HttpClientConfig config) {
    return std::make_shared<BrowserHttpClient>(std::move(config));
}

}  // namespace kb

#endif
