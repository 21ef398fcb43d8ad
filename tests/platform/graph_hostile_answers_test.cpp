// The Graph client against a host that sends hostile answers: an answer nested deeper than the
// bound is handed over as no document (never decoded, so nothing can later recurse through
// it), one longer than the cap is a failed call, cut off while it arrives, and a device log-in
// that meets either ends failed with no session kept.

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "helpers/hostile_graph.h"
#include "platform/atomic_file.h"
#include "platform/bounded_json.h"
#include "platform/http_client.h"
#include "platform/social_network.h"
#include "platform/system_services.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::hostileGraphAnswers;
using testing::HostileGraphHost;

// Joins the Graph client to a host whose answers the test chooses. The network reads its time from
// nowMs, which moves only in frames(), while the transfers take real time. The settings capture
// this fixture, so a network must not outlive it.
class GraphHostileAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The session file lives in this directory, and the tests write it there before any
        // network is made.
        std::filesystem::create_directories(docs);
        ASSERT_TRUE(host.start());
    }

    std::unique_ptr<SocialNetwork> network() {
        GraphSettings s;
        s.graphBase = host.base();
        s.dialogBase = "https://dialogs.example.test";
        s.appId = "APP";
        s.clientToken = "CLIENT";
        s.sessionFile = docs / "fb-session";
        s.nowMs = [this] { return nowMs; };
        return createGraphSocialNetwork(http, *urls, s);
    }

    // Frames of 100 ms on the network's clock until `done` or ten real seconds.
    template <typename Done>
    bool frames(SocialNetwork& n, Done done) {
        // The bound is in real time. A turn adds 100 ms to nowMs and sleeps at least 2 ms, so the
        // network's clock runs at most 50 times as fast as the real one.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            nowMs += 100;
            http->poll();
            n.poll();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    std::optional<SocialAnswer> ask(SocialNetwork& n, const std::string& path) {
        std::optional<SocialAnswer> answer;
        // The call must be held until the answer comes, as dropping it would cancel it. After a
        // timeout it is destroyed before `answer`, which its callback writes to.
        auto call = n.request(path, "GET", {}, [&](const SocialAnswer& a) { answer = a; });
        if (!frames(n, [&] { return answer.has_value(); })) return std::nullopt;
        return answer;
    }

    testing::TestDir root;
    // Built from root, so it has to stay declared after it.
    const std::filesystem::path docs = root.path() / "documents";
    HostileGraphHost host;
    double nowMs = 0;
    std::shared_ptr<HttpClient> http = createCurlHttpClient();
    std::unique_ptr<UrlOpener> urls = createRecordingUrlOpener();
};

TEST_F(GraphHostileAnswers, ADeepAnswerIsNoDocumentAndTheBoundsHoldAtTheirEdge) {
    // A session file that is there before network() runs makes the network start logged in,
    // without a device log-in.
    ASSERT_TRUE(writeFileAtomically(docs / "fb-session", "SESSION"));
    auto n = network();
    for (const auto& c : hostileGraphAnswers()) {
        host.answer("/me", c.body);
        const auto answer = ask(*n, "me");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_FALSE(answer->failed) << c.name;
        // An answer that is too deep did arrive, so it is not a failed call; it is marked notJson
        // and its document is no object. A body within the bound decodes and yields its id.
        EXPECT_EQ(answer->notJson, !c.decodes) << c.name;
        EXPECT_EQ(answer->document.is_object(), c.decodes) << c.name;
        if (c.decodes) {
            EXPECT_EQ(answer->document.value("id", ""), "42") << c.name;
        }
        EXPECT_TRUE(n->isLoggedIn()) << "a hostile answer is no log-out: " << c.name;
    }
}

TEST_F(GraphHostileAnswers, AnAnswerOverTheCapIsAFailedCall) {
    ASSERT_TRUE(writeFileAtomically(docs / "fb-session", "SESSION"));
    auto n = network();
    const std::string head = R"({"id":"42","pad":")", tail = R"("})";
    struct Case {
        std::size_t size;
        bool failed;
    };
    // The cap is inclusive: exactly kGraphAnswerLimit bytes pass and one byte more fails. The last
    // size goes far beyond it.
    for (const Case c : {Case{kGraphAnswerLimit, false}, Case{kGraphAnswerLimit + 1, true},
                         Case{8 * kGraphAnswerLimit, true}}) {
        // The padding makes the body exactly c.size bytes long: head is 18 bytes and tail 2, so
        // c.size - 20 letters go between them. The body remains valid JSON, which leaves its
        // length as the only ground for refusal.
        host.answer("/me", head + std::string(c.size - head.size() - tail.size(), 'x') + tail);
        const auto answer = ask(*n, "me");
        ASSERT_TRUE(answer) << c.size;
        EXPECT_EQ(answer->failed, c.failed) << c.size;
        EXPECT_EQ(answer->document.is_object(), !c.failed) << c.size;
    }
}

TEST_F(GraphHostileAnswers, ADeviceLogInThatMeetsAHostileAnswerFailsAndKeepsNoSession) {
    // The hostile body is met once when the code is asked for and once when the log-in is looked
    // up. The bodies that decode must fail too, so the expected phase does not depend on
    // c.decodes.
    for (const char* path : {"/device/login", "/device/login_status"}) {
        for (const auto& c : hostileGraphAnswers()) {
            host.clear();
            host.answer(path, c.body);
            // A new network for each body, so that one failed log-in cannot colour the next.
            auto n = network();
            std::optional<std::string> phase;
            n->login({"publish_actions"}, [&](const std::string& p) { phase = p; });
            ASSERT_TRUE(frames(*n, [&] { return phase.has_value(); })) << path << " " << c.name;
            EXPECT_EQ(phase, "loginFailed") << path << " " << c.name;
            EXPECT_FALSE(n->isLoggedIn()) << path << " " << c.name;
            EXPECT_FALSE(std::filesystem::exists(docs / "fb-session")) << path << " " << c.name;
        }
    }
}

TEST(BoundedJson, DepthIsCountedOutsideTextsAndBeforeDecoding) {
    struct Case {
        std::string text;
        int depth;
    };
    // Objects and arrays count alike, so the second text reaches 4 through object, array, object,
    // array. Brackets inside a text do not count, nor does an escaped quote end that text. In the
    // fourth, the escaped backslash leaves the next quote to close the text, and the [[]] after it
    // gives 2. Unclosed brackets count as well, since nothing has been decoded yet.
    for (const Case& c :
         {Case{"{}", 1}, Case{R"({"a":[1,{"b":[]}]})", 4}, Case{R"(["[[[\"[["])", 1},
          Case{R"(["\\"],[[]])", 2}, Case{"[[[[", 4}, Case{"", 0}}) {
        EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.text;
    }
    std::string why;
    // 32 is the deepest nesting allowed here: 33 levels are refused and 32 pass.
    EXPECT_FALSE(decodeBoundedJson(testing::nestedJson(33), 1 << 20, 32, &why));
    EXPECT_EQ(why, "nested deeper than 32 levels");
    EXPECT_TRUE(decodeBoundedJson(testing::nestedJson(32), 1 << 20, 32));
    // The text is 6 bytes, one over the bound, though its nesting is well within 32.
    EXPECT_FALSE(decodeBoundedJson("[1, 2]", 5, 32, &why));
    EXPECT_EQ(why, "longer than 5 bytes");
    EXPECT_FALSE(decodeBoundedJson("[1,", 100, 32, &why));
    // This text passes both bounds and fails only in decoding. Just the start of the reason is
    // compared, so the rest may be worded freely.
    EXPECT_EQ(why.rfind("not JSON", 0), 0u) << why;
}

}  // namespace
}  // namespace kb
