#pragma once

// The maker's content host for tests: an HTTPS server on 127.0.0.1 with a certificate made at
// test time, answering each file name with whatever the test set, including error pages, slow,
// truncated and huge answers. Every request is recorded.

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helpers/loopback_certificate.h"
#include "helpers/loopback_server.h"

namespace kb::testing {

struct RemoteAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    int delayMs = 0;         // wait before answering
    bool truncated = false;  // announce the whole body, send half of it, then hang up
};

// An answer whose body is an HTML error page.
inline RemoteAnswer errorPage(int status = 500) {
    return {status, "<html><body><h1>Internal Server Error</h1></body></html>", "text/html"};
}

class RemoteHost {
  public:
    struct Seen {
        std::string method, path;
        httplib::Headers headers;
    };

    // Makes the certificate in `dir` and starts serving; false when either fails.
    bool start(const std::filesystem::path& dir) {
        if (!certificate.make(dir)) return false;
        server_ = std::make_unique<LoopbackServer<httplib::SSLServer>>(certificate.cert.c_str(),
                                                                       certificate.key.c_str());
        server_->server.Get(R"(/(.*))", [this](const httplib::Request& req,
                                               httplib::Response& res) { serve(req, res); });
        return server_->start();
    }

    // From now on, `/<file>` gets `answer`; files without one get a 404 page.
    void answer(const std::string& file, RemoteAnswer a) {
        std::lock_guard lock(mutex_);
        answers_[file] = std::move(a);
    }
    void answerJson(const std::string& file, const std::string& json) {
        answer(file, RemoteAnswer{200, json, "application/json"});
    }

    // The content base address, ending in "/".
    std::string base() const { return server_->url("/", "https"); }
    const std::filesystem::path& caFile() const { return certificate.cert; }

    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int hits(const std::string& file) const {
        int n = 0;
        for (const Seen& s : seen())
            if (s.path == "/" + file) ++n;
        return n;
    }

    LoopbackCertificate certificate;

  private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        RemoteAnswer a{404, "<html>not found</html>", "text/html"};
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({req.method, req.path, req.headers});
            if (auto it = answers_.find(req.path.substr(1)); it != answers_.end()) a = it->second;
        }
        // A slow host is slow in real time, on the server's thread: what the client meets.
        if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
        res.status = a.status;
        if (!a.truncated) {
            res.set_content(a.body, a.contentType);
            return;
        }
        const std::string half = a.body.substr(0, a.body.size() / 2);
        res.set_content_provider(a.body.size(), a.contentType,
                                 [half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(half.data(), half.size());
                                     return false;  // hang up before the rest
                                 });
    }

    std::unique_ptr<LoopbackServer<httplib::SSLServer>> server_;
    mutable std::mutex mutex_;
    std::map<std::string, RemoteAnswer> answers_;
    std::vector<Seen> seen_;
};

}  // namespace kb::testing
