// The longest frame while every networked feature meets every network fault: for each fault a
// release game starts headless with its push host, content host and social network pointed at
// a loopback host that shows the fault; the device reports its push token, the player starts a
// social log-in and the game asks the social network for scores, and frames run in real time
// (one each 1/60 s) until every request has ended. Prints one RESULT line per fault and a
// summary line with the longest frame of the whole run (target: under 16 ms).
//
//   build/release-bench/kellaby_fault_bench   (bench/network_faults.sh builds and runs it)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/frame_step.h"
#include "helpers/fault_server.h"
#include "helpers/headless_game.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/social_network.h"
#include "push/push_registration.h"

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
};

Run runFault(FaultServer& faults, NetFault fault) {
    kb::test::HeadlessOptions o;
    o.releaseBuild = true;
    o.start = false;
    kb::test::HeadlessGame g(o);
    kb::Game& game = g.game();
    const std::string host = "https://" + faults.host(fault);
    game.settings.values["pushHost"] = host;
    game.settings.values["contentHost"] = host;
    const auto limits = kb::testing::faultLimits(fault);
    game.services.http = kb::createCurlHttpClient(
        kb::HttpClientConfig{limits.connectMs, limits.totalMs, faults.caFile()});
    kb::GraphSettings s;
    s.graphBase = host + "/v2.6";
    s.dialogBase = host;
    s.appId = "APP";
    s.clientToken = "CLIENT";
    s.sessionFile = game.paths.documents / "fb-session";
    kb::Scheduler* clock = &game.stage().scheduler();
    s.nowMs = [clock] { return clock->now(); };
    game.services.social = kb::createGraphSocialNetwork(game.services.http, *game.services.urls, s);
    kb::startGame(game);

    game.services.notifications->reportDeviceToken("BENCH-DEVICE-TOKEN");
    game.services.social->login({"publish_actions"}, nullptr);
    auto scores = game.services.social->request("me/scores", "GET", {}, [](const auto&) {});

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
    int frames = 0, over16 = 0;
    for (NetFault f : kb::testing::allNetFaults()) {
        // The first start of a process loads fonts and pictures: measure play, not that.
        const Run r = runFault(faults, f);
        std::printf("RESULT fault=%s frames=%d longest_ms=%.2f p99_ms=%.2f over_16ms=%d\n",
                    kb::testing::netFaultName(f), r.frames, r.longestMs, r.p99Ms, r.over16);
        std::fflush(stdout);
        longest = std::max(longest, r.longestMs);
        frames += r.frames;
        over16 += r.over16;
    }
    std::printf("RESULT all_faults frames=%d longest_ms=%.2f over_16ms=%d\n", frames, longest,
                over16);
    return 0;
}
