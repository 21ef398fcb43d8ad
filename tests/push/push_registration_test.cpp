// Push registration against real loopback hosts: what is sent, which answers count as a
// registration, every network fault, and the device token kept out of logs and events.

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "helpers/fault_server.h"
#include "helpers/headless_game.h"
#include "push/push_registration.h"
#include "storage/log_capture.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using test::HeadlessGame;
using test::HeadlessOptions;
using testing::FaultServer;
using testing::NetFault;
using testing::netFaultName;

// Distinctive enough that finding it in a log line or an event means the token itself was written
// there.
constexpr const char* kToken = "DEVICE-TOKEN-7f3a9c1e5b";

// Compares whole names, so an event with anything added after the name is not counted.
int count(Game& game, const std::string& name) {
    const auto& e = game.services.analytics->events;
    return static_cast<int>(std::count(e.begin(), e.end(), name));
}

// Frames go on, each answer arriving in the frame after its request, until the registration
// was answered one way or the other.
bool waitForAnswer(HeadlessGame& g) {
    Game& game = g.game();
    return g.waitUntil([&] {
        return count(game, "push_succesfulRegistration") + count(game, "push_errorRegistration") >
               0;
    });
}

// A loopback HTTPS server that records each POST and answers with the status the test has set. Its
// handler runs on the server's threads, so both the handler and the test take the mutex before
// they touch seen.
struct PushHost {
    testing::SelfSignedCertificate cert;
    std::unique_ptr<testing::LoopbackServer<httplib::SSLServer>> server;
    std::mutex mutex;
    std::vector<httplib::Request> seen;
    int status = 200;

    bool start(const std::filesystem::path& dir) {
        // The certificate comes first because the server is constructed from its file paths. False
        // means that it could not be made or that the server did not start.
        if (!cert.make(dir, "push")) return false;
        server = std::make_unique<testing::LoopbackServer<httplib::SSLServer>>(cert.cert.c_str(),
                                                                               cert.key.c_str());
        // The pattern takes a POST to whatever path, so a wrong path is recorded and caught by the
        // path check instead of ending in a 404.
        server->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(req);
            res.status = status;
            // The body says 200 whatever the real status is, so a client that judged by the body
            // would count the 500 answer as registered.
            res.set_content("{\"status_code\":200}", "application/json");
        });
        return server->start();
    }
};

// A started release game on an iPhone whose HTTP client trusts `caFile` and gives up quickly.
void pointAt(Game& game, const std::string& pushHost, const std::filesystem::path& caFile,
             testing::FaultLimits limits = {5000, 10000}) {
    // Replaces the client and the host of a game that has already started, so this has to run
    // before the token is reported.
    game.services.http =
        createCurlHttpClient(HttpClientConfig{limits.connectMs, limits.totalMs, caFile});
    game.options.startUpTables().pushHost = pushHost;
}

TEST(PushRegistration, PostsTheDeviceAndCountsOnlyA2xxAnswerAsRegistered) {
    test::TempDir dir;
    PushHost host;
    ASSERT_TRUE(host.start(dir.path())) << "openssl is needed (scripts/install-deps)";
    struct Case {
        int status;
        bool registered;
    };
    // A redirect without a place to go, or "not modified", is no registration either.
    for (const Case& c : {Case{200, true}, Case{201, true}, Case{302, false}, Case{304, false},
                          Case{404, false}, Case{500, false}, Case{503, false}}) {
        HeadlessOptions o;
        o.releaseBuild = true;
        o.locale = "da";
        HeadlessGame g(o);
        Game& game = g.game();
        pointAt(game, host.server->url("", "https"), host.cert.cert);
        host.status = c.status;
        // Capturing starts before the token is reported, so lines logged while sending and while
        // handling the answer are both searched.
        testing::LogCapture log;
        game.services.notifications->reportDeviceToken(kToken);
        ASSERT_TRUE(waitForAnswer(g)) << c.status;
        EXPECT_EQ(count(game, "push_remoteRegistration"), 1);
        EXPECT_EQ(count(game, "push_succesfulRegistration"), c.registered ? 1 : 0) << c.status;
        EXPECT_EQ(count(game, "push_errorRegistration"), c.registered ? 0 : 1) << c.status;
        for (const auto& line : log.lines())
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
        for (const auto& e : game.services.analytics->events)
            EXPECT_EQ(e.find(kToken), std::string::npos) << e;
    }
    std::lock_guard<std::mutex> lock(host.mutex);
    ASSERT_EQ(host.seen.size(), 7u) << "one request each, nothing retried";
    // The first request stands for the others: the seven games are set up alike and only the
    // host's answer differs.
    const httplib::Request& req = host.seen.front();
    EXPECT_EQ(req.path, "/json/1.3/registerDevice");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
    // Stays en-US although the game runs in "da"; the player's language travels in the body
    // instead.
    EXPECT_EQ(req.get_header_value("Accept-Language"), "en-US");
    // With exceptions switched off, a malformed body parses to a discarded value, which is not an
    // object, so the assertion prints the body instead of the parser throwing.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << req.body;
    const auto& r = body["request"];
    EXPECT_EQ(r["application"], "KELLABY-PUSH-17");
    EXPECT_EQ(r["push_token"], kToken);
    EXPECT_EQ(r["language"], "da");
    EXPECT_EQ(r["timezone"], 3600);
    EXPECT_EQ(r["device_type"], 1);
    EXPECT_EQ(r["hwid"].get<std::string>().size(), 32u);
}

TEST(PushRegistration, EveryNetworkFaultIsAFailedRegistrationAndNothingElse) {
    test::TempDir dir;
    FaultServer faults;
    faults.slowMs = 1500;
    ASSERT_TRUE(faults.start(dir.path())) << "openssl is needed (scripts/install-deps)";
    for (NetFault f : testing::allNetFaults()) {
        HeadlessOptions o;
        o.releaseBuild = true;
        HeadlessGame g(o);
        Game& game = g.game();
        // The limits come from the fault here, in place of the default 5 and 10 seconds.
        pointAt(game, "https://" + faults.host(f), faults.caFile(), testing::faultLimits(f));
        game.services.notifications->reportDeviceToken(kToken);
        ASSERT_TRUE(waitForAnswer(g)) << netFaultName(f);
        // A 2xx answer registered the device, whatever its body: the answer is not read.
        const bool registered = f == NetFault::WrongType;
        EXPECT_EQ(count(game, "push_errorRegistration"), registered ? 0 : 1) << netFaultName(f);
        EXPECT_EQ(count(game, "push_succesfulRegistration"), registered ? 1 : 0) << netFaultName(f);
        // Nothing but the two registration events of push; the game plays on.
        std::vector<std::string> events;
        for (const auto& e : game.services.analytics->events)
            if (e.rfind("push_", 0) == 0) events.push_back(e);
        // One event for the attempt and one for its outcome; a second attempt or outcome would
        // raise the count.
        EXPECT_EQ(events.size(), 2u) << netFaultName(f) << ": " << ::testing::PrintToString(events);
        EXPECT_TRUE(game.services.alerts->openAlerts().empty()) << netFaultName(f);
        // Nothing is written outside the documents directory.
        EXPECT_TRUE(std::filesystem::is_empty(game.paths.temporary)) << netFaultName(f);
        // The parent may hold just the game's two directories, so a stray file beside them fails
        // too.
        for (const auto& e :
             std::filesystem::directory_iterator(game.paths.documents.parent_path()))
            EXPECT_TRUE(e.path() == game.paths.documents || e.path() == game.paths.temporary)
                << netFaultName(f) << ": " << e.path();
    }
    EXPECT_EQ(faults.plainVisits.load(), 0) << "the token went to a plain-http host";
}

TEST(PushRegistration, APushHostThatIsNotHttpsIsNeverSentTheToken) {
    for (const std::string host : {"http://push.example", "", "ftp://push.example"}) {
        HeadlessOptions o;
        o.releaseBuild = true;
        HeadlessGame g(o);
        Game& game = g.game();
        // No certificate file is given, since no TLS connection should come about.
        pointAt(game, host, {});
        game.services.notifications->reportDeviceToken(kToken);
        // One frame of about 16.7 ms is all the game gets, so the refusal has to come without
        // waiting for a network answer.
        g.wait(1000.0 / 60);
        EXPECT_EQ(count(game, "push_errorRegistration"), 1) << host;
        EXPECT_EQ(game.services.http->pendingCount(), 0u) << host;
    }
}

}  // namespace
}  // namespace kb
