// The social network against every network fault: a device log-in that cannot start fails at
// once and keeps no session, one whose status checks meet the fault ends failed and keeps no
// session, a Graph request fails (or is marked as not JSON) without ending the session, and
// nothing is written but the session file the game already had.

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "helpers/fault_server.h"
#include "helpers/loopback_server.h"
#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "platform/social_network.h"
#include "platform/system_services.h"
#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::FaultServer;
using testing::NetFault;
using testing::netFaultName;

constexpr const char* kSessionToken = "SESSION-TOKEN-c0ffee42";

class SocialFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        faults.slowMs = 1500;
        std::filesystem::create_directories(docs);
        std::filesystem::create_directories(root.path() / "certs");
        ASSERT_TRUE(faults.start(root.path() / "certs"))
            << "openssl is needed (scripts/install-deps)";
    }

    std::unique_ptr<SocialNetwork> network(NetFault f) {
        GraphSettings s;
        s.graphBase = faults.url(f, "/v2.6");
        s.dialogBase = "https://dialogs.example.test";
        s.appId = "APP";
        s.clientToken = "CLIENT";
        s.sessionFile = docs / "fb-session";
        s.nowMs = [this] { return nowMs; };
        return createGraphSocialNetwork(http, *urls, s);
    }

    // Frames until `done` or 30 real seconds. The network's clock moves on by 100 ms a frame
    // only while no transfer is on its way, so a busy machine cannot make the device log-in's
    // clock run ahead of its answers (a code that expires while its status check is still
    // connecting); the sleep is real time for the client's thread, and the bound is far above
    // the client's limits for every check of a log-in.
    template <typename Done>
    bool frames(SocialNetwork& n, Done done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (http->pendingCount() == 0) nowMs += 100;
            http->poll();
            n.poll();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    testing::TestDir root;
    const std::filesystem::path docs = root.path() / "documents";
    FaultServer faults;
    double nowMs = 0;
    std::shared_ptr<HttpClient> http;
    std::unique_ptr<UrlOpener> urls = createRecordingUrlOpener();

    void makeClient(NetFault f) {
        const auto limits = testing::faultLimits(f);
        http = createCurlHttpClient(
            HttpClientConfig{limits.connectMs, limits.totalMs, faults.caFile()});
    }
};

TEST_F(SocialFaults, ALogInThatCannotStartFailsAtOnceAndKeepsNoSession) {
    for (NetFault f : testing::allNetFaults()) {
        makeClient(f);
        auto n = network(f);
        std::optional<std::string> phase;
        bool codeShown = false;
        n->showDeviceCode = [&](const DeviceCodePrompt&) { codeShown = true; };
        n->login({"publish_actions"}, [&](const std::string& p) { phase = p; });
        ASSERT_TRUE(frames(*n, [&] { return phase.has_value(); })) << netFaultName(f);
        EXPECT_EQ(phase, "loginFailed") << netFaultName(f);
        EXPECT_FALSE(codeShown) << netFaultName(f);
        EXPECT_FALSE(n->isLoggedIn()) << netFaultName(f);
        EXPECT_FALSE(n->busy()) << netFaultName(f);
        EXPECT_TRUE(std::filesystem::is_empty(docs)) << netFaultName(f);
    }
    EXPECT_EQ(faults.plainVisits.load(), 0);
}

TEST_F(SocialFaults, ALogInWhoseStatusChecksMeetTheFaultEndsFailedAndKeepsNoSession) {
    // The code comes from a good host; every later request of the log-in is sent on to the
    // row's fault host (a redirect that keeps the method and body), so the fault meets the
    // status checks of a log-in whose code the player has already seen.
    testing::LoopbackServer<> front;
    std::atomic<NetFault> current{NetFault::Refused};
    front.server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/v2.6/device/login") {
            res.set_content(R"({"code":"DEVICE-CODE","user_code":"ABCD-EFGH",)"
                            R"("verification_uri":"https://example.test/device",)"
                            R"("interval":1,"expires_in":3})",
                            "application/json");
            return;
        }
        res.status = 307;
        res.set_header("Location", faults.url(current, req.target));
    });
    ASSERT_TRUE(front.start());
    for (NetFault f : testing::allNetFaults()) {
        current = f;
        makeClient(f);
        GraphSettings s;
        s.graphBase = front.url("/v2.6");
        s.appId = "APP";
        s.clientToken = "CLIENT";
        s.sessionFile = docs / "fb-session";
        s.nowMs = [this] { return nowMs; };
        auto n = createGraphSocialNetwork(http, *urls, s);
        std::optional<std::string> phase;
        int shown = 0, hidden = 0;
        n->showDeviceCode = [&](const DeviceCodePrompt&) { ++shown; };
        n->hideDeviceCode = [&] { ++hidden; };
        const size_t asked = faults.requests(f).size();
        n->login({"publish_actions"}, [&](const std::string& p) { phase = p; });
        ASSERT_TRUE(frames(*n, [&] { return phase.has_value(); })) << netFaultName(f);
        EXPECT_EQ(phase, "loginFailed") << netFaultName(f);
        EXPECT_EQ(shown, 1) << netFaultName(f);
        EXPECT_EQ(hidden, 1) << "the code does not stay on screen: " << netFaultName(f);
        EXPECT_FALSE(n->isLoggedIn()) << netFaultName(f);
        EXPECT_FALSE(n->busy()) << netFaultName(f);
        EXPECT_TRUE(std::filesystem::is_empty(docs)) << netFaultName(f);
        const bool takesRequests =
            f != NetFault::Refused && f != NetFault::Silent && f != NetFault::BadCertificate;
        EXPECT_EQ(faults.requests(f).size() > asked, takesRequests)
            << "the status check reached the fault: " << netFaultName(f);
    }
    EXPECT_EQ(faults.plainVisits.load(), 0);
}

TEST_F(SocialFaults, AGraphRequestFailsOrIsNotJsonAndTheSessionStays) {
    ASSERT_TRUE(writeFileAtomically(docs / "fb-session", kSessionToken));
    testing::LogCapture log;
    for (NetFault f : testing::allNetFaults()) {
        makeClient(f);
        auto n = network(f);
        ASSERT_TRUE(n->isLoggedIn()) << netFaultName(f);
        for (const char* method : {"GET", "POST"}) {
            std::optional<SocialAnswer> answer;
            auto call = n->request("me/scores", method, {{"score", "7"}},
                                   [&](const SocialAnswer& a) { answer = a; });
            ASSERT_TRUE(frames(*n, [&] { return answer.has_value(); }))
                << netFaultName(f) << " " << method;
            // An answer that arrived is handed over marked as not JSON; one that did not is a
            // failure. Neither is ever a JSON document the game would act on.
            EXPECT_TRUE(answer->failed || answer->notJson) << netFaultName(f) << " " << method;
            const bool arrived = f == NetFault::HtmlError || f == NetFault::WrongType;
            EXPECT_EQ(answer->failed, !arrived) << netFaultName(f) << " " << method;
        }
        EXPECT_TRUE(n->isLoggedIn()) << "a network fault is no log-out: " << netFaultName(f);
    }
    EXPECT_EQ(readWholeFile(docs / "fb-session"), kSessionToken);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(docs), {}), 1);
    EXPECT_EQ(faults.plainVisits.load(), 0) << "the access token went to a plain-http host";
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find(kSessionToken), std::string::npos) << line;
}

}  // namespace
}  // namespace kb
