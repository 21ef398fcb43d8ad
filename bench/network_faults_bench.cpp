// The longest frame while every networked feature meets every network fault: for each fault a
// release game starts headless with its push host, content host and social network pointed at
// a loopback host that shows the fault. Start-up checks the four remote documents there (the
// remote configuration cycle); the device reports its push token, the player starts a social
// log-in and the game asks the social network for scores; then the pictures meet the fault as
// well: a promotion whose picture is on the fault host, friends' pictures from its Graph
// address and a carousel whose icons are there. Frames run in real time (one each 1/60 s) until
// every request has ended. Prints one RESULT line per fault and a summary line with the longest
// frame of the whole run (target: under 16 ms).
//
//   build/release-bench/kellaby_fault_bench   (bench/network_faults.sh builds and runs it)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/frame_step.h"
#include "helpers/fault_server.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_graph.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/social_network.h"
#include "promo/carousel.h"
#include "promo/promotions.h"
#include "push/push_registration.h"
#include "social/friend_pictures.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kb::testing::FaultServer;
using kb::testing::NetFault;

struct Run {
    double longestMs = 0;
    double p99Ms = 0;
    int frames = 0;
    int over16 = 0;
    int requests = 0;
};

// The game's client, counting the requests the features send through it.
class CountingHttpClient final : public kb::HttpClient {
  public:
    explicit CountingHttpClient(std::shared_ptr<kb::HttpClient> inner) : inner_(std::move(inner)) {}
    kb::HttpCall send(kb::HttpRequest request,
                      std::function<void(const kb::HttpResponse&)> done) override {
        ++sent;
        return inner_->send(std::move(request), std::move(done));
    }
    void poll() override { inner_->poll(); }
    std::size_t pendingCount() const override { return inner_->pendingCount(); }
    // Calls are made by the inner client and cancelled through it.
    void cancel(long long id) override { inner_->cancel(id); }
    bool isPending(long long id) const override { return inner_->isPending(id); }
    int sent = 0;

  private:
    std::shared_ptr<kb::HttpClient> inner_;
};

// The pictures of the promotions, the friends' scores and the carousel, all on `host`.
void startPictures(kb::Game& game, const std::string& host,
                   std::shared_ptr<kb::Promotions>& promotions,
                   std::shared_ptr<kb::CarouselContainer>& carousel) {
    using nlohmann::json;
    const std::string code = game.options.tables().quorvelID;
    const json promotion = {{"image_en", host + "/promo/p.png"},
                            {"link_en", "https://example.test/bench"},
                            {"current", "bench"}};
    const json promoDoc = {{"date", "bench-1"},
                           {"promopairs", {{code, "bench"}}},
                           {"promotions", {{"bench", promotion}}}};
    promotions = std::make_shared<kb::Promotions>(game);
    promotions->onNewDocument(promoDoc, promoDoc.dump());

    json scores = json::array();
    for (const char* id : {"1001", "1002", "1003"}) scores.push_back({{"user", {{"id", id}}}});
    kb::downloadFriendPictures(game, scores, [] {});

    json apps = json::object();
    json order = json::array();
    for (const char* id : {"benchone", "benchtwo"}) {
        apps[id] = {{"name_en", id}, {"image", host + "/icons/" + id + ".png"}};
        order.push_back(id);
    }
    const json carouselDoc = {{"date", "bench-1"}, {"order", order}, {"apps", apps}};
    carousel = std::make_shared<kb::CarouselContainer>();
    game.stage().root().insert(carousel);
    kb::buildCarousel(game, *carousel, &carouselDoc);
}

Run runFault(FaultServer& faults, NetFault fault) {
    kb::test::HeadlessOptions o;
    o.releaseBuild = true;
    o.start = false;
    kb::test::HeadlessGame g(o);
    kb::Game& game = g.game();
    const std::string host = "https://" + faults.host(fault);
    game.settings.values["pushHost"] = host;
    game.settings.values["contentHost"] = host;
    game.settings.values["socialGraphBase"] = host + "/v2.6";
    const auto limits = kb::testing::faultLimits(fault);
    auto counting = std::make_shared<CountingHttpClient>(kb::createCurlHttpClient(
        kb::HttpClientConfig{limits.connectMs, limits.totalMs, faults.caFile()}));
    game.services.http = counting;
    kb::test::useGraphNetwork(game, host + "/v2.6", host, "APP");
    kb::startGame(game);

    game.services.notifications->reportDeviceToken("BENCH-DEVICE-TOKEN");
    game.services.social->login({"publish_actions"}, nullptr);
    auto scores = game.services.social->request("me/scores", "GET", {}, [](const auto&) {});
    std::shared_ptr<kb::Promotions> promotions;
    std::shared_ptr<kb::CarouselContainer> carousel;
    startPictures(game, host, promotions, carousel);

    std::vector<double> frames;
    const auto start = Clock::now();
    const double frameMs = 1000.0 / 60;
    for (;;) {
        const auto t0 = Clock::now();
        kb::step(game, frameMs);
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        const auto elapsed = Clock::now() - start;
        const bool settled =
            game.services.http->pendingCount() == 0 && !game.services.social->busy();
        if ((settled && elapsed > 1500ms) || elapsed > 8s) break;
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
    }
    Run r;
    r.requests = counting->sent;
    r.frames = static_cast<int>(frames.size());
    r.longestMs = *std::max_element(frames.begin(), frames.end());
    r.over16 = static_cast<int>(
        std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; }));
    std::sort(frames.begin(), frames.end());
    r.p99Ms = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    return r;
}

}  // namespace

int main() {
    kb::setLogSink([](std::string_view) {});
    kb::test::TempDir certs;
    FaultServer faults;
    faults.slowMs = 1500;
    if (!faults.start(certs.path())) {
        std::fprintf(stderr, "cannot start the fault hosts (openssl?)\n");
        return 1;
    }
    double longest = 0;
    int frames = 0, over16 = 0, requests = 0;
    for (NetFault f : kb::testing::allNetFaults()) {
        // The first start of a process loads fonts and pictures: measure play, not that.
        const Run r = runFault(faults, f);
        std::printf(
            "RESULT fault=%s requests=%d frames=%d longest_ms=%.2f p99_ms=%.2f over_16ms=%d\n",
            kb::testing::netFaultName(f), r.requests, r.frames, r.longestMs, r.p99Ms, r.over16);
        std::fflush(stdout);
        longest = std::max(longest, r.longestMs);
        frames += r.frames;
        over16 += r.over16;
        requests += r.requests;
    }
    std::printf("RESULT all_faults requests=%d frames=%d longest_ms=%.2f over_16ms=%d\n", requests,
                frames, longest, over16);
    return 0;
}
