#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http_client.h"

namespace kb {
namespace {

// The browser build's client: every request fails, but only from poll(), and a cancelled
// call never hears back, even one cancelled by another answer of the same poll.
TEST(OfflineHttpClient, EveryRequestFailsFromPollAndCancelledCallsStaySilent) {
    auto http = createOfflineHttpClient();
    std::vector<std::string> heard;
    HttpCall second;
    HttpRequest a;
    a.url = "https://example.org/a";
    HttpCall first = http->send(a, [&](const HttpResponse& r) {
        heard.push_back("a ok=" + std::to_string(r.ok) + " status=" + std::to_string(r.status) +
                        (r.error.empty() ? " no reason" : " with reason"));
        second.cancel();
        // Sent from inside a callback: answered at the next poll, not this one.
        http->send(a, [&](const HttpResponse&) { heard.push_back("c"); }).detach();
    });
    second = http->send(a, [&](const HttpResponse&) { heard.push_back("b"); });
    HttpCall dropped = http->send(a, [&](const HttpResponse&) { heard.push_back("dropped"); });
    dropped.cancel();

    EXPECT_TRUE(heard.empty()) << "answered from send()";
    EXPECT_EQ(http->pendingCount(), 2u);
    EXPECT_TRUE(first.pending());
    http->poll();
    EXPECT_EQ(heard, (std::vector<std::string>{"a ok=0 status=0 with reason"}));
    EXPECT_FALSE(first.pending());
    EXPECT_EQ(http->pendingCount(), 1u);
    http->poll();
    EXPECT_EQ(heard.back(), "c");
    EXPECT_EQ(http->pendingCount(), 0u);
}

}  // namespace
}  // namespace kb
