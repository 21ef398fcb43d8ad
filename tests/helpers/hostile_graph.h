#pragma once

// Hostile Graph answers and a loopback Graph host that sends them: the answers a service (or
// whoever stands in its place) can send to crash, stall or mislead a social client. Each case
// is the whole body of one answer; the host answers a path with the case set for it, or with
// an ordinary answer for the paths the case leaves alone, so a test can put the hostile answer
// exactly where it wants it ("me", the friends' list, the device log-in).

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "helpers/loopback_server.h"

namespace kb::testing {

// `levels` nested lists (or objects, each under the key "a"), around `core`, closed or not.
inline std::string nestedJson(int levels, bool objects = false, const std::string& core = "0",
                              bool closed = true) {
    std::string out;
    out.reserve(static_cast<std::size_t>(levels) * (objects ? 6 : 2) + core.size());
    for (int i = 0; i < levels; ++i) out += objects ? "{\"a\":" : "[";
    out += core;
    if (closed)
        for (int i = 0; i < levels; ++i) out += objects ? "}" : "]";
    return out;
}

struct HostileAnswer {
    const char* name;
    std::string body;
    // Whether a bounded decoder takes it as a document (the cases at the bounds).
    bool decodes;
};

// The deep answers that overflowed the stack of an unbounded copy, and their neighbours at the
// depth bound of 32.
inline const std::vector<HostileAnswer>& hostileGraphAnswers() {
    static const std::vector<HostileAnswer> all = {
        {"lists 200000 deep", nestedJson(200000), false},
        // Objects take five bytes a level: 100,000 levels stay under the cap of an answer.
        {"objects 100000 deep", nestedJson(100000, true), false},
        {"me with a field 200000 deep",
         R"({"id":"42","name":"Ada","x":)" + nestedJson(200000) + "}", false},
        {"friends with one entry 100000 deep",
         R"({"data":[{"score":5,"user":{"id":"7","name":"Bo"}},)" + nestedJson(100000, true) + "]}",
         false},
        {"lists 200000 deep never closed", nestedJson(200000, false, "0", false), false},
        {"me 33 deep", R"({"id":"42","x":)" + nestedJson(32) + "}", false},
        {"me 32 deep", R"({"id":"42","x":)" + nestedJson(31) + "}", true},
        {"brackets inside a text", R"({"id":"42","name":")" + std::string(200000, '[') + R"("})",
         true},
    };
    return all;
}

// A plain-http Graph host on 127.0.0.1. Every path is answered with the body set for it by
// answer(), else with an ordinary answer: the device log-in granted at the first look, "me"
// naming player 42, an empty friends' list, a stored score (a bare true), an id for anything
// else.
class HostileGraphHost {
  public:
    bool start() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::string body;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++asked_[req.path];
                auto it = answers_.find(req.path);
                body = it != answers_.end() ? it->second : ordinary(req.method, req.path);
            }
            res.set_content(body, "application/json");
        };
        srv.server.Get(".*", handler);
        srv.server.Post(".*", handler);
        return srv.start();
    }
    // Answers `path` ("/me", "/777/scores", "/device/login") with `body` from now on.
    void answer(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = body;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.clear();
    }
    int asked(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_[path];
    }
    std::string base() const { return srv.url(""); }

    LoopbackServer<> srv;

  private:
    static std::string ordinary(const std::string& method, const std::string& path) {
        if (path == "/device/login")
            return R"({"code":"DEV1","user_code":"ABCD-1234",)"
                   R"("verification_uri":"https://example.test/device","interval":1,)"
                   R"("expires_in":600})";
        if (path == "/device/login_status") return R"({"access_token":"HOSTILE-TOKEN"})";
        if (path == "/me") return R"({"id":"42","name":"Ada"})";
        if (path.size() > 7 && path.substr(path.size() - 7) == "/scores")
            return method == "POST" ? "true" : R"({"data":[]})";
        return R"({"id":"1"})";
    }

    std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, int> asked_;
};

}  // namespace kb::testing
