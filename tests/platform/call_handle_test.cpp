// The handles of running calls, HTTP and social alike: a call whose handle is given a new call,
// or destroyed, is cancelled and never answers; a handle moved elsewhere keeps its call; a
// detached call runs to its end.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/social_network.h"

namespace kb {
namespace {

HttpRequest request(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

// The cases share one script so both kinds are held to the same contract.
template <typename Call>
void checkContract(const std::function<Call(const std::string& name)>& start,
                   const std::function<void()>& deliver,
                   const std::function<std::size_t()>& pending, std::vector<std::string>& heard) {
    {
        Call call = start("replaced");
        call = start("replacement");
        EXPECT_EQ(pending(), 1u) << "the call given up on is cancelled at once";
        deliver();
        EXPECT_EQ(heard, std::vector<std::string>{"replacement"});
    }
    heard.clear();
    { Call dropped = start("dropped"); }
    EXPECT_EQ(pending(), 0u);
    deliver();
    EXPECT_TRUE(heard.empty()) << heard.front();
    {
        Call first = start("moved");
        Call second = std::move(first);
        Call third;
        third = std::move(second);
        first.cancel();  // a moved-from handle holds nothing to cancel
        EXPECT_EQ(pending(), 1u);
        deliver();
        EXPECT_EQ(heard, std::vector<std::string>{"moved"});
    }
    heard.clear();
    start("detached").detach();
    deliver();
    EXPECT_EQ(heard, std::vector<std::string>{"detached"});
}

TEST(CallHandle, HttpCallsGivenANewCallOrDestroyedAreCancelled) {
    auto client = createOfflineHttpClient();
    std::vector<std::string> heard;
    checkContract<HttpCall>(
        [&](const std::string& name) {
            return client->send(request("https://example.test/" + name),
                                [&heard, name](const HttpResponse&) { heard.push_back(name); });
        },
        [&] { client->poll(); }, [&] { return client->pendingCount(); }, heard);
}

TEST(CallHandle, SocialCallsGivenANewCallOrDestroyedAreCancelled) {
    ScriptedSocialNetwork social;
    std::vector<std::string> heard;
    checkContract<SocialCall>(
        [&](const std::string& name) {
            return social.request(name, "GET", {},
                                  [&heard, name](const SocialAnswer&) { heard.push_back(name); });
        },
        [&] { social.poll(); }, [&] { return social.answersDue(); }, heard);
}

}  // namespace
}  // namespace kb
