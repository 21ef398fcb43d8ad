// The fault hosts themselves, seen through the game's HTTP client: each fails the way it says,
// within the client's (short) time limits, and a good host under the same certificate works.

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "helpers/fault_server.h"
#include "platform/http_client.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::FaultServer;
using testing::NetFault;
using testing::netFaultName;

HttpResponse fetch(HttpClient& client, const std::string& url) {
    std::optional<HttpResponse> answer;
    HttpRequest request;
    request.url = url;
    auto call = client.send(request, [&](const HttpResponse& r) { answer = r; });
    // No game and no virtual clock: the client's limits are real time.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!answer && std::chrono::steady_clock::now() < end) {
        client.poll();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(answer.has_value()) << url;
    return answer.value_or(HttpResponse{});
}

TEST(FaultServer, EachHostFailsTheWayItSaysThroughTheGamesClient) {
    testing::TestDir dir;
    FaultServer faults;
    faults.slowMs = 1500;
    ASSERT_TRUE(faults.start(dir.path())) << "openssl is needed (scripts/install-deps)";

    struct Case {
        NetFault fault;
        bool ok;
        long status;
    };
    for (const Case& c :
         {Case{NetFault::Refused, false, 0}, Case{NetFault::Silent, false, 0},
          Case{NetFault::Slow, false, 0}, Case{NetFault::Truncated, false, 0},
          Case{NetFault::Huge, false, 0}, Case{NetFault::HtmlError, true, 500},
          Case{NetFault::WrongType, true, 200}, Case{NetFault::PlainRedirect, false, 0},
          Case{NetFault::BadCertificate, false, 0}}) {
        const auto limits = testing::faultLimits(c.fault);
        auto client = createCurlHttpClient(
            HttpClientConfig{limits.connectMs, limits.totalMs, faults.caFile()});
        const HttpResponse r = fetch(*client, faults.url(c.fault, "/doc.json?x=1"));
        EXPECT_EQ(r.ok, c.ok) << netFaultName(c.fault) << ": " << r.error;
        if (c.ok) {
            EXPECT_EQ(r.status, c.status) << netFaultName(c.fault);
        } else {
            EXPECT_FALSE(r.error.empty()) << netFaultName(c.fault);
        }
    }
    EXPECT_EQ(faults.plainVisits.load(), 0) << "a redirect to plain http was followed";
    // The hosts that answer at all saw the request, path and query as sent.
    ASSERT_EQ(faults.requests(NetFault::HtmlError).size(), 1u);
    EXPECT_EQ(faults.requests(NetFault::HtmlError)[0].target, "/doc.json?x=1");
    EXPECT_TRUE(faults.requests(NetFault::Refused).empty());
}

}  // namespace
}  // namespace kb
