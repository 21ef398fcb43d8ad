// The social client as the game runs it (the Graph network and the game's gateway on it, on a
// game started once for the whole run) fed stand-in answers: the first byte of an input picks
// the call whose answer the rest of the input is ('0' the device log-in, '2' "me", '3' the
// friends' list…), every other call gets an ordinary answer.
// Whatever the answer, the operation ends and tells its caller, a refused "me" or device log-in
// leaves no session, and a session opens only with an answer that names the player.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game.h"
#include "engine/runtime.h"
#include "frame/startup.h"
#include "fuzz_game.h"
#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "platform/social_network.h"
#include "social/fb_helper.h"

#ifndef KELLABY_ASSETS_DIR
#error "the social answer fuzzer needs the asset directory"
#endif

namespace {

// An HTTP client whose every answer is made up here and delivered at the next poll, with the
// real client's cap: an answer longer than the request allows is a failure.
class StandInHttp final : public kb::HttpClient {
  public:
    std::string hostilePath;  // the path whose answer is the input
    std::string hostileBody;

    kb::HttpCall send(kb::HttpRequest request,
                      std::function<void(const kb::HttpResponse&)> done) override {
        const long long id = ++lastId_;
        pending_[id] = {std::move(request), std::move(done)};
        return kb::HttpCall(weak_from_this(), id);
    }
    void poll() override {
        auto due = std::move(pending_);
        pending_.clear();
        for (auto& [id, p] : due) {
            const std::string path = pathOf(p.request.url);
            const std::string body =
                path == hostilePath ? hostileBody : ordinary(p.request.method, path);
            kb::HttpResponse r;
            if (body.size() > p.request.maxBodyBytes) {
                r.tooLong = true;
                r.status = 200;
                r.error = "the answer is longer than the cap";
            } else {
                r.ok = true;
                r.status = 200;
                r.body = body;
            }
            if (p.done) p.done(r);
        }
    }
    std::size_t pendingCount() const override { return pending_.size(); }
    void cancel(long long id) override { pending_.erase(id); }
    bool isPending(long long id) const override { return pending_.count(id) > 0; }

  private:
    struct Pending {
        kb::HttpRequest request;
        std::function<void(const kb::HttpResponse&)> done;
    };
    static std::string pathOf(const std::string& url) {
        const auto start = url.find("/g/");
        std::string path = start == std::string::npos ? url : url.substr(start + 2);
        return path.substr(0, path.find('?'));
    }
    static std::string ordinary(const std::string& method, const std::string& path) {
        if (path == "/device/login")
            return R"({"code":"C","user_code":"U","verification_uri":"https://x.test/d",)"
                   R"("interval":1,"expires_in":30})";
        if (path == "/device/login_status") return R"({"access_token":"T"})";
        if (path == "/me") return R"({"id":"42"})";
        if (path == "/777/scores") return R"({"data":[{"score":1,"user":{"id":"42"}}]})";
        if (method == "POST" && path == "/42/scores") return "true";
        return R"({"id":"1"})";
    }
    std::map<long long, Pending> pending_;
    long long lastId_ = 0;
};

kb::FuzzGame& fuzzGame() {
    static kb::FuzzGame g = kb::startFuzzGame(
        "social", [](kb::Game& game) { game.settings.values["fbAppId"] = "777"; });
    return g;
}

// The calls an input can stand in for, by its first byte.
std::vector<std::string> hostilePaths(const kb::Game& game) {
    return {"/device/login",
            "/device/login_status",
            "/me",
            "/777/scores",
            "/42/scores",
            "/me/feed",
            "/42/" + game.options.tables().fbAppNameSpace + ":solve"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    kb::FuzzGame& g = fuzzGame();
    kb::Game& game = *g.game;
    static const std::vector<std::string> paths = hostilePaths(game);
    // Seeds start with a digit: '0' is the first call.
    const std::string& hostile = paths[static_cast<std::uint8_t>(data[0] - '0') % paths.size()];
    game.services.analytics->events.clear();
    const bool deviceLogIn = hostile.rfind("/device/", 0) == 0;
    auto http = std::make_shared<StandInHttp>();
    http->hostilePath = hostile;
    http->hostileBody.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    // A session kept from an earlier start, except where the input answers the device log-in.
    const auto sessionFile = game.paths.documents / "fb-session";
    std::error_code ignored;
    std::filesystem::remove(sessionFile, ignored);
    if (!deviceLogIn && !kb::writeFileAtomically(sessionFile, "T")) std::abort();
    kb::GraphSettings s;
    s.graphBase = "https://graph.test/g";
    s.appId = "777";
    s.clientToken = "CLIENT";
    s.sessionFile = sessionFile;
    double nowMs = 0;
    s.nowMs = [&nowMs] { return nowMs; };
    auto network = kb::createGraphSocialNetwork(http, *game.services.urls, s);
    auto fb = std::make_shared<kb::FbHelper>(game, *network);

    std::optional<kb::FbResult> in;
    fb->login("fuzz", [&](const kb::FbResult& r) { in = r; });
    // The device log-in asks at most once a second for 30 s; a minute of frames ends it.
    auto run = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            nowMs += 100;
            http->poll();
            network->poll();
        }
        return done();
    };
    KB_FUZZ_CHECK(run([&] { return in.has_value(); }));
    KB_FUZZ_CHECK(in->success == fb->logged());
    KB_FUZZ_CHECK(!fb->logged() || fb->userId() == "42" || hostile == "/me");
    KB_FUZZ_CHECK(!fb->logged() || !fb->userId().empty());
    KB_FUZZ_CHECK(fb->logged() || !std::filesystem::exists(sessionFile));
    if (!fb->logged()) return 0;

    std::optional<kb::FbResult> friends, score, story, post;
    fb->getFriendScores(false, "fuzz", [&](const kb::FbResult& r) { friends = r; });
    fb->postScore(5, [&](const kb::FbResult& r) { score = r; });
    fb->postStory("solve", {}, [&](const kb::FbResult& r) { story = r; });
    fb->postMessage({"fuzz", "m", "c", "https://x.test/", false},
                    [&](const kb::FbResult& r) { post = r; });
    KB_FUZZ_CHECK(run([&] { return friends && score && story && post; }));
    // A friends' list is a success only as an object with a list under "data".
    if (friends->success) KB_FUZZ_CHECK(friends->data.contains("data"));
    KB_FUZZ_CHECK(friends->success != friends->isError);
    return 0;
}
