// The curl client's transfer thread seen from the caller: answers that arrived on the thread
// wait for poll() and come on the caller's thread, in the order they finished; a cancel wins
// over an answer that arrived but was not delivered; the client goes away at once while a host
// never answers; many requests at a time all end; without libcurl every request fails with a
// reason, and the game starts without loading libcurl at all.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/fault_server.h"
#include "helpers/loopback_server.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::TestDir;
// These tests drive the client alone, with no game and no virtual clock: its time limits, its
// transfer thread and the slow hosts all run in real time, which is what they test. Every wait
// polls until an answer with a generous bound; none hopes that a fixed sleep is long enough.
using Clock = std::chrono::steady_clock;

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Polls like the frame loop until `done` or twenty seconds passed.
template <typename Done>
bool pollUntil(HttpClient& client, Done done) {
    const auto end = Clock::now() + 20s;
    while (!done()) {
        if (Clock::now() > end) return false;
        client.poll();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Waits, without polling, until `server` has answered `count` requests, then a little longer
// so the answers are read on the transfer thread. Real time for that thread; should it be
// later still on a busy machine, what the callers check holds all the same (an answer not yet
// read is neither delivered outside poll() nor after a cancel).
void waitForAnswers(const std::atomic<int>& answered, int count) {
    const auto end = Clock::now() + 20s;
    while (answered.load() < count && Clock::now() < end) std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(300ms);
}

class HttpThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        srv.server.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("number " + req.matches[1].str(), "text/plain");
        });
        srv.server.Get("/late", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(400ms);
            res.set_content("late", "text/plain");
        });
        srv.server.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("NEW-PICTURE", "image/png");
        });
        srv.server.set_logger(
            [this](const httplib::Request&, const httplib::Response&) { ++answered; });
        ASSERT_TRUE(srv.start());
    }

    LoopbackServer<> srv;
    std::atomic<int> answered{0};
    std::shared_ptr<HttpClient> client = createCurlHttpClient();
};

TEST_F(HttpThreadTest, AnswersWaitForPollAndComeOnTheCallersThreadInTheOrderTheyFinished) {
    const auto caller = std::this_thread::get_id();
    bool insidePoll = false;
    std::vector<std::string> order;
    int strayCallbacks = 0;
    auto record = [&](const std::string& name) {
        return [&, name](const HttpResponse&) {
            if (std::this_thread::get_id() != caller || !insidePoll) ++strayCallbacks;
            order.push_back(name);
        };
    };
    client->send(get(srv.url("/late")), record("late")).detach();
    client->send(get(srv.url("/n/1")), record("quick")).detach();
    client->send(get("ftp://127.0.0.1/refused"), record("refused")).detach();
    // The quick answer (and later the late one) reaches the transfer thread while nobody polls.
    waitForAnswers(answered, 1);
    EXPECT_TRUE(order.empty()) << "an answer arrived outside poll()";
    EXPECT_EQ(client->pendingCount(), 3u);

    const auto end = Clock::now() + 20s;
    while (order.size() < 3 && Clock::now() < end) {
        insidePoll = true;
        client->poll();
        insidePoll = false;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(strayCallbacks, 0);
    // The refusal finished when it was sent, the late answer last.
    EXPECT_EQ(order, (std::vector<std::string>{"refused", "quick", "late"}));
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(HttpThreadTest, ACallCancelledAfterItsAnswerArrivedNeverAnswersAndKeepsTheOldFile) {
    TestDir dir;
    const auto file = dir / "p.png";
    ASSERT_TRUE(writeFileAtomically(file, "OLD"));
    int callbacks = 0;
    int accepts = 0;
    HttpRequest download = get(srv.url("/picture"));
    download.downloadTo = file;
    download.acceptDownload = [&](const std::filesystem::path&) { return ++accepts, true; };
    HttpCall page = client->send(get(srv.url("/n/7")), [&](const HttpResponse&) { ++callbacks; });
    HttpCall picture = client->send(download, [&](const HttpResponse&) { ++callbacks; });
    waitForAnswers(answered, 2);

    page.cancel();
    picture.cancel();
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_FALSE(page.pending());
    // A later answer comes after the cancelled ones, so once it is here they were passed over.
    bool barrier = false;
    client->send(get(srv.url("/n/8")), [&](const HttpResponse&) { barrier = true; }).detach();
    ASSERT_TRUE(pollUntil(*client, [&] { return barrier; }));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(accepts, 0) << "a cancelled download was checked";
    EXPECT_EQ(readWholeFile(file), "OLD");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the cancelled download left its temporary file";
}

TEST_F(HttpThreadTest, ManyRequestsAtATimeEachEndOnceWithTheirOwnAnswer) {
    constexpr int kCount = 60;
    std::map<int, std::vector<std::string>> bodies;
    std::vector<HttpCall> cancelled;
    for (int i = 0; i < kCount; ++i) {
        auto call = client->send(get(srv.url("/n/" + std::to_string(i))),
                                 [&bodies, i](const HttpResponse& r) {
                                     bodies[i].push_back(r.ok ? r.body : "failed: " + r.error);
                                 });
        // Every fifth request is dropped again while the others run.
        if (i % 5 == 0) {
            cancelled.push_back(std::move(call));
        } else {
            call.detach();
        }
        if (i % 7 == 0) client->poll();
    }
    for (HttpCall& c : cancelled) c.cancel();
    ASSERT_TRUE(pollUntil(*client, [&] { return client->pendingCount() == 0; }));
    for (int i = 0; i < kCount; ++i) {
        if (i % 5 == 0) {
            EXPECT_EQ(bodies.count(i), 0u) << i;
        } else {
            ASSERT_EQ(bodies[i].size(), 1u) << i;
            EXPECT_EQ(bodies[i][0], "number " + std::to_string(i));
        }
    }
}

TEST(HttpThreadEnd, TheClientGoesAtOnceWhileAHostNeverAnswersAndAnswersNoMore) {
    testing::SilentPort silent;
    ASSERT_TRUE(silent.start());
    const std::string host = "127.0.0.1:" + std::to_string(silent.port);
    // Limits far longer than any test: only the end of the client can stop these.
    const HttpClientConfig patient{60000, 120000, {}};
    for (bool started : {true, false}) {
        TestDir dir;
        int callbacks = 0;
        auto client = createCurlHttpClient(patient);
        HttpRequest download = get("http://" + host + "/picture");
        download.downloadTo = dir / "p.png";
        for (HttpRequest request :
             {get("http://" + host + "/doc"), get("https://" + host + "/doc"), download}) {
            client->send(std::move(request), [&](const HttpResponse&) { ++callbacks; }).detach();
        }
        // With `started` the transfers are under way (the silent host took the connections);
        // without, the client goes before its thread got as far as loading libcurl.
        if (started) {
            for (int frame = 0; frame < 20; ++frame) {
                client->poll();
                std::this_thread::sleep_for(10ms);
            }
        }
        EXPECT_EQ(client->pendingCount(), 3u);
        client.reset();  // must not wait for the host (the test's own time limit bounds it)
        EXPECT_EQ(callbacks, 0) << started;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a temporary file was left";
    }
}

TEST(HttpWithoutLibcurl, EveryRequestFailsWithTheReasonAndLeavesNoFile) {
    testing::LogCapture log;
    TestDir dir;
    HttpClientConfig config;
    config.curlLibrary = "libkellaby-no-such-curl.so.4";
    auto client = createCurlHttpClient(config);
    HttpRequest download = get("https://127.0.0.1:1/picture");
    download.downloadTo = dir / "p.png";
    std::vector<HttpResponse> answers;
    for (const HttpRequest& request : {get("https://127.0.0.1:1/doc"), download}) {
        client->send(request, [&](const HttpResponse& r) { answers.push_back(r); }).detach();
    }
    ASSERT_TRUE(pollUntil(*client, [&] { return answers.size() == 2; }));
    for (const HttpResponse& r : answers) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.error.find("libkellaby-no-such-curl.so.4"), std::string::npos) << r.error;
    }
    EXPECT_TRUE(log.contains("libkellaby-no-such-curl.so.4 cannot be loaded"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(HttpWithoutLibcurl, TheGameStartsWithoutLoadingLibcurl) {
    TestDir dir;
    // The loader names every shared object it loads.
    const test::BinaryRun r = test::runBinary("kellaby", "--help", "", dir.path(), "LD_DEBUG=libs");
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find("libc.so"), std::string::npos) << "the loader said nothing";
    EXPECT_EQ(r.output.find("libcurl"), std::string::npos);
}

}  // namespace
}  // namespace kb
