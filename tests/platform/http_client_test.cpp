/*
 * Exercises the HTTP client over real sockets against servers on the loopback interface: methods
 * and statuses, address and redirect rules, size and time limits, cancelling, downloads to a file,
 * and TLS. send() only starts a transfer; its answer is handed over from poll(), so fetch() pairs
 * the two and the tests that look in between poll by themselves. The call object returned by
 * send() has to be held until the answer comes, unless it is detached. Most tests share the
 * fixture's server and client, while those with special needs set up their own.
 */
#include "platform/http_client.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "helpers/loopback_certificate.h"
#include "helpers/loopback_server.h"
#include "platform/atomic_file.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackCertificate;
using testing::LoopbackServer;
using testing::TestDir;
// These tests drive the client alone, with no game and no virtual clock: its time limits, its
// transfer thread and the slow hosts all run in real time, which is what they test. Every wait
// polls until an answer with a generous bound; none hopes that a fixed sleep is long enough.
using Clock = std::chrono::steady_clock;

// Polls like the frame loop would, one poll a "frame", until `done` or ten seconds passed.
template <typename Done>
bool pollUntil(HttpClient& client, Done done) {
    const auto end = Clock::now() + 10s;
    // The condition is asked before the time and before the poll, so one that already holds
    // returns at once, and one met by the last poll still counts.
    while (!done()) {
        if (Clock::now() > end) return false;
        client.poll();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Sends one request and waits for its answer.
HttpResponse fetch(HttpClient& client, HttpRequest request) {
    std::optional<HttpResponse> answer;
    // `call` is declared after `answer` and so destroyed first: after a timeout the request is
    // cancelled before the variable its callback writes to is gone.
    auto call = client.send(std::move(request), [&](const HttpResponse& r) { answer = r; });
    EXPECT_TRUE(pollUntil(client, [&] { return answer.has_value(); }));
    return answer.value_or(HttpResponse{});
}

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Counts what lies directly in the directory, so that a temporary file left beside a download
// shows up.
std::size_t entriesIn(const std::filesystem::path& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++count;
    return count;
}

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = srv.server;
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello there", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Sends back the two headers and the body joined by bars, so that one comparison
            // covers everything the request carried.
            res.set_content(req.get_header_value("Content-Type") + "|" +
                                req.get_header_value("X-Probe") + "|" + req.body,
                            "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 2 MiB is more than a request allows by default but fits within kPictureBodyLimit;
            // both sides are tested with it.
            res.set_content(std::string(2 * 1024 * 1024, 'x'), "text/plain");
        });
        s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // Sends 3 MiB as 48 pieces of 64 KiB with no length announced, so the client can find
            // out that it is too much only by counting what arrives.
            res.set_chunked_content_provider("text/plain",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= 3 * 1024 * 1024) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string chunk(64 * 1024, 'y');
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Long enough to be cancelled or timed out while still waiting, yet short enough for
            // the detached call to finish within pollUntil's ten seconds.
            std::this_thread::sleep_for(1200ms);
            res.set_content("late", "text/plain");
        });
        s.Get("/to-plain-http", [this](const httplib::Request&, httplib::Response& res) {
            // Points back at this same server over plain http. The address is built when the
            // request comes, after the server has started.
            res.set_redirect(srv.url("/hello"));
        });
        s.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("PICTURE-BYTES", "image/jpeg");
        });
        s.Get("/broken-picture", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        // Counts the visits to /hello on the server's side, so a redirect that was followed would
        // be noticed even if the client reported a failure.
        s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            if (req.path == "/hello") ++helloHits;
        });
        ASSERT_TRUE(srv.start());
    }

    LoopbackServer<> srv;
    // Atomic because the logger runs on the server's threads.
    std::atomic<int> helloHits{0};
    std::shared_ptr<HttpClient> client = createCurlHttpClient();
};

TEST_F(HttpClientTest, GetsAndPostsWithHeadersAndHandsOverEveryStatus) {
    const HttpResponse hello = fetch(*client, get(srv.url("/hello")));
    EXPECT_TRUE(hello.ok);
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "hello there");

    HttpRequest post = get(srv.url("/echo"));
    post.method = "POST";
    post.headers = {{"X-Probe", "yes"}};
    post.contentType = "application/x-www-form-urlencoded";
    // A space becomes %20 rather than a plus sign, the ampersand inside a value becomes %26 so
    // that it cannot split the field, and é becomes its two UTF-8 bytes, %C3%A9.
    post.body = formEncode({{"message", "two pictures & one word"}, {"é", "1"}});
    const HttpResponse echoed = fetch(*client, post);
    EXPECT_TRUE(echoed.ok);
    EXPECT_EQ(echoed.body,
              "application/x-www-form-urlencoded|yes|message=two%20pictures%20%26%20one%20word&"
              "%C3%A9=1");

    // An error page is still an answer: the caller decides what a 404 means.
    const HttpResponse missing = fetch(*client, get(srv.url("/missing")));
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "<html>not here</html>");
}

TEST_F(HttpClientTest, AnswersArriveFromPollNeverFromSendEvenWhenRefusedAtOnce) {
    // The file address can be refused without any network traffic, and even then the callback must
    // wait for a poll: a caller may rely on send() returning before its callback runs.
    for (const std::string& url : {srv.url("/hello"), std::string("file:///etc/passwd")}) {
        bool answered = false;
        auto call = client->send(get(url), [&](const HttpResponse&) { answered = true; });
        EXPECT_FALSE(answered) << url;
        EXPECT_TRUE(call.pending()) << url;
        EXPECT_TRUE(pollUntil(*client, [&] { return answered; })) << url;
        EXPECT_FALSE(call.pending()) << url;
    }
}

TEST_F(HttpClientTest, FetchesOnlyHttpAndHttpsAndFollowsRedirectsOnlyToHttps) {
    for (const std::string url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/",
          "javascript:alert(1)", "not an address", ""}) {
        const HttpResponse r = fetch(*client, get(url));
        // A refusal comes back like any other answer: ok is false, status is 0 because no server
        // replied, and error holds the reason.
        EXPECT_FALSE(r.ok) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
    // Plain http is allowed as the first address but not as the target of a redirect, so this
    // fails although /hello itself can be fetched.
    const HttpResponse redirected = fetch(*client, get(srv.url("/to-plain-http")));
    EXPECT_FALSE(redirected.ok);
    EXPECT_EQ(helloHits.load(), 0) << "a redirect to plain http must not be followed";
}

TEST_F(HttpClientTest, AnAnswerOverItsLimitIsAFailureWithOrWithoutALength) {
    // The first path announces its length and the second does not, and the limit has to hold for
    // both.
    for (const char* path : {"/big", "/big-chunked"}) {
        const HttpResponse r = fetch(*client, get(srv.url(path)));
        EXPECT_FALSE(r.ok) << path;
        // The part that had arrived before the limit was passed is not handed over.
        EXPECT_TRUE(r.body.empty()) << path;
        EXPECT_NE(r.error.find("longer"), std::string::npos) << path << ": " << r.error;
    }
    // A picture may be larger than a document.
    HttpRequest pictureRequest = get(srv.url("/big"));
    // The limit belongs to the request: the answer refused above is accepted once this one allows
    // more.
    pictureRequest.maxBodyBytes = kPictureBodyLimit;
    const HttpResponse picture = fetch(*client, pictureRequest);
    EXPECT_TRUE(picture.ok);
    EXPECT_EQ(picture.body.size(), 2u * 1024 * 1024);
}

TEST_F(HttpClientTest, FramesGoOnWhileAnAnswerIsSlowAndACancelledCallNeverAnswers) {
    bool answered = false;
    auto call = client->send(get(srv.url("/slow")), [&](const HttpResponse&) { answered = true; });
    // Thirty frames pass while the server thinks; no poll waits on the network.
    for (int frame = 0; frame < 30; ++frame) {
        const auto start = Clock::now();
        client->poll();
        // The bound lies far below the 1200 ms the server sleeps, so a poll that waited for the
        // answer would break it, while a busy machine still has room.
        EXPECT_LT(Clock::now() - start, 200ms) << "frame " << frame;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(answered);
    EXPECT_EQ(client->pendingCount(), 1u);
    call.cancel();
    // The count drops as soon as cancel() returns, with no poll needed.
    EXPECT_EQ(client->pendingCount(), 0u);
    for (int frame = 0; frame < 5; ++frame) client->poll();
    EXPECT_FALSE(answered);

    // Dropping the call object cancels as well.
    {
        auto dropped =
            client->send(get(srv.url("/slow")), [&](const HttpResponse&) { answered = true; });
    }
    EXPECT_EQ(client->pendingCount(), 0u);

    // A detached call runs to its end.
    client->send(get(srv.url("/slow")), [&](const HttpResponse&) { answered = true; }).detach();
    // Nothing holds the detached call any more, so it has to finish here, before the variable its
    // callback writes to goes out of scope.
    EXPECT_TRUE(pollUntil(*client, [&] { return answered; }));
}

TEST_F(HttpClientTest, GivesUpAtTheTimeLimitAndWhenNobodyListens) {
    // These limits are shorter than the route's wait of 1.2 s, so the call ends without a status.
    auto quick = createCurlHttpClient(HttpClientConfig{1000, 300, {}});
    const HttpResponse slow = fetch(*quick, get(srv.url("/slow")));
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.status, 0);

    LoopbackServer<> closed;
    // Starting and then stopping a server gives an address at which nobody listens; the address is
    // taken while the server still runs.
    ASSERT_TRUE(closed.start());
    const std::string url = closed.url("/hello");
    closed.stop();
    const HttpResponse refused = fetch(*client, get(url));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
}

TEST_F(HttpClientTest, ADownloadReplacesTheFileOnlyWhenCompleteAndAccepted) {
    TestDir dir;
    const auto file = dir / "p.jpg";
    ASSERT_TRUE(writeFileAtomically(file, "OLD"));
    struct Case {
        std::string path;
        bool accept;
        bool ok;
        std::string contents;
    };
    // The first three cases must leave "OLD" in place: an error status, a download turned down by
    // the caller, and one over the size limit. The accepted case has to stay last, as it changes
    // the file the others compare with. Unlike a plain request, for which a 404 is still ok, a
    // download with status 500 is a failure.
    for (const Case& c :
         {Case{"/broken-picture", true, false, "OLD"}, Case{"/picture", false, false, "OLD"},
          Case{"/big", true, false, "OLD"}, Case{"/picture", true, true, "PICTURE-BYTES"}}) {
        HttpRequest request = get(srv.url(c.path));
        request.downloadTo = file;
        std::string seen;
        // Called with the path of the downloaded file before the target is replaced; returning
        // false keeps the old file.
        request.acceptDownload = [&](const std::filesystem::path& p) {
            seen = readWholeFile(p).value_or("");
            return c.accept;
        };
        const HttpResponse r = fetch(*client, request);
        EXPECT_EQ(r.ok, c.ok) << c.path << " " << c.accept << ": " << r.error;
        // The contents went to a file, so the body stays empty even after a success.
        EXPECT_TRUE(r.body.empty()) << c.path;
        EXPECT_EQ(readWholeFile(file), c.contents) << c.path << " " << c.accept;
        EXPECT_EQ(entriesIn(dir.path()), 1u) << "a temporary file was left by " << c.path;
        if (c.path == "/picture") {
            // Holds for the refused picture as well as the accepted one: the caller judges the
            // complete contents.
            EXPECT_EQ(seen, "PICTURE-BYTES");
        }
    }
}

TEST(HttpClientCancel, ACancelledDownloadLeavesNoTemporaryFile) {
    LoopbackServer<> srv;
    srv.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Keeps the download unfinished while the test looks for its temporary file and cancels
        // it.
        std::this_thread::sleep_for(500ms);
        res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(srv.start());
    TestDir dir;
    auto client = createCurlHttpClient();
    HttpRequest download = get(srv.url("/slow"));
    download.downloadTo = dir / "f.jpg";
    auto call = client->send(download, [](const HttpResponse&) {});
    client->poll();
    EXPECT_EQ(entriesIn(dir.path()), 1u);  // the temporary file
    call.cancel();
    // The temporary file must be gone when cancel() returns; no poll comes in between to clear it
    // up.
    EXPECT_EQ(entriesIn(dir.path()), 0u);
}

TEST(HttpClientTls, ChecksCertificatesAndTrustsAnExtraFileAsWellAsTheSystem) {
    TestDir dir;
    LoopbackCertificate certificate;
    // The certificate and key files must exist before the TLS server below is built from their
    // paths.
    ASSERT_TRUE(certificate.make(dir.path())) << "openssl is needed (scripts/install-deps)";
    LoopbackServer<httplib::SSLServer> tls(certificate.cert.c_str(), certificate.key.c_str());
    tls.server.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret garden", "text/plain");
    });
    ASSERT_TRUE(tls.start());
    // Declared after tls because its handler refers to it, so this server is destroyed first.
    LoopbackServer<> plain;
    plain.server.Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(tls.url("/secure", "https"));
    });
    ASSERT_TRUE(plain.start());

    // Unknown certificate: refused.
    auto strict = createCurlHttpClient();
    // The same address is fetched again below by a client that differs in being given the
    // certificate, so the refusal here is due to the unknown certificate and not to the server.
    EXPECT_FALSE(fetch(*strict, get(tls.url("/secure", "https"))).ok);

    auto trusting = createCurlHttpClient(HttpClientConfig{10000, 30000, certificate.cert});
    const HttpResponse secure = fetch(*trusting, get(tls.url("/secure", "https")));
    EXPECT_TRUE(secure.ok) << secure.error;
    EXPECT_EQ(secure.body, "secret garden");
    // A redirect to https is followed.
    const HttpResponse redirected = fetch(*trusting, get(plain.url("/to-https")));
    // Starts at plain http on one port and ends at https on another; the extra certificate has to
    // count for the redirect's target too.
    EXPECT_TRUE(redirected.ok) << redirected.error;
    EXPECT_EQ(redirected.body, "secret garden");
}

}  // namespace
}  // namespace kb
