#pragma once

// HTTP for the game's networked features: requests run in the background of the frame loop and
// their answers arrive, one callback each, from poll(), which the frame calls once a frame and
// which never waits on the network. A client is used from one thread (the frame's): send, poll,
// cancel and the rest are called there, and every callback, including a download's
// acceptDownload, runs there, inside poll().

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kb {

inline constexpr std::size_t kDocumentBodyLimit = 1024 * 1024;     // JSON and text answers
inline constexpr std::size_t kPictureBodyLimit = 4 * 1024 * 1024;  // downloaded pictures

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // absolute http:// or https:// address
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;         // sent as is with a POST
    std::string contentType;  // e.g. "application/x-www-form-urlencoded"
    // An answer longer than this is a failure, whatever its status.
    std::size_t maxBodyBytes = kDocumentBodyLimit;
    // When set, the body goes to a temporary file beside this path instead of into memory, and
    // replaces this path only for a 2xx answer that `acceptDownload` (when set) accepts; any
    // other outcome removes the temporary file and leaves the old file as it was.
    std::filesystem::path downloadTo;
    std::function<bool(const std::filesystem::path& downloaded)> acceptDownload;
};

struct HttpResponse {
    bool ok = false;       // an answer arrived (any status) and, for a download, was put in place
    long status = 0;       // the HTTP status, 0 when no answer arrived
    bool tooLong = false;  // an answer arrived but was longer than the request's cap
    std::string body;      // the answer (empty for a download)
    std::string error;     // why it failed, for the log; never holds the request's body or headers
};

// Form-encodes name=value pairs ("a=1&b=x%20y").
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// Percent-encodes one URL component.
std::string urlEncode(const std::string& text);

class HttpClient;

// A running request. Destroying or cancelling it drops the request: its callback never runs.
// detach() lets it run to its end with nobody holding it.
class HttpCall {
  public:
    HttpCall() = default;
    HttpCall(std::weak_ptr<HttpClient> client, long long id)
        : client_(std::move(client)), id_(id) {}
    HttpCall(HttpCall&& other) noexcept { *this = std::move(other); }
    HttpCall& operator=(HttpCall&& other) noexcept;
    HttpCall(const HttpCall&) = delete;
    HttpCall& operator=(const HttpCall&) = delete;
    ~HttpCall() { cancel(); }

    void cancel();
    void detach() { client_.reset(); }
    // True while the request has neither been answered nor cancelled.
    bool pending() const;

  private:
    std::weak_ptr<HttpClient> client_;
    long long id_ = 0;
};

struct HttpClientConfig {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // Certificates the client trusts besides the system's (a test's self-signed loopback host).
    std::filesystem::path extraCaFile;
    // The shared object of libcurl, opened at the client's first request. When it cannot be
    // opened every request fails, with the reason in its answer.
    std::string curlLibrary = "libcurl.so.4";
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
  public:
    virtual ~HttpClient() = default;
    // Starts `request`. `done` runs later from poll(), never from inside this call, even when
    // the request is refused at once (a bad address, a scheme other than http or https).
    virtual HttpCall send(HttpRequest request, std::function<void(const HttpResponse&)> done) = 0;
    // Delivers the answers that finished since the last poll. Never blocks.
    virtual void poll() = 0;
    // Requests started and neither answered nor cancelled.
    virtual std::size_t pendingCount() const = 0;

    // For HttpCall.
    virtual void cancel(long long id) = 0;
    virtual bool isPending(long long id) const = 0;
};

// The real client on libcurl (desktop builds only): certificates checked, http and https only,
// redirects followed only to https, connect and whole-request time limits, bodies capped. The
// transfers run on a thread of the client's, started with its first request; poll() only
// delivers what finished there, in the order it finished. Destroying the client stops that
// thread without waiting on any host.
std::shared_ptr<HttpClient> createCurlHttpClient(HttpClientConfig config = {});

// A client for a build without network access: every request fails with "no network" from the
// next poll(), so networked features report it as a lost connection.
std::shared_ptr<HttpClient> createOfflineHttpClient();

// The browser build's client (only there): the page's own fetch, with the same caps (a byte
// count kept while the body streams in, the fetch aborted past the cap), connect and
// whole-request time limits, and downloads put in place only when accepted. A redirect that
// ends on plain http fails. The browser checks certificates and asks the host for its leave
// (CORS) to read an answer; an answer it may not read fails with status 0.
std::shared_ptr<HttpClient> createBrowserHttpClient(HttpClientConfig config = {});

}  // namespace kb
