// The one path of every downloaded picture, against hosts that send what no picture should be:
// headers that promise billions of pixels, plain-http addresses, pixels that do not decode,
// and more pictures than a phone should fetch at once.

#include "core/picture_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/stage.h"
#include "helpers/dir_snapshot.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_certificate.h"
#include "helpers/loopback_server.h"
#include "helpers/picture_bombs.h"
#include "platform/atomic_file.h"
#include "promo/carousel_row.h"
#include "promo/promotions.h"
#include "social/friend_pictures.h"

namespace kb {
namespace {

// A TLS host for pictures: "/p/<name>" answers the body set for <name> (404 without one),
// after `delayMs`, counting how many answers run at once.
class PictureHost {
  public:
    // Routes are registered before either server starts, and `started` is true only when both run.
    // The TLS side uses the shared loopback certificate that useClient() hands to the client as an
    // extra CA, so the two must stay the same.
    PictureHost()
        : tls_(testing::sharedLoopbackCertificate().cert.c_str(),
               testing::sharedLoopbackCertificate().key.c_str()) {
        tls_.server.Get(R"(/p/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The result of the increment itself goes into most_, so two answers that begin
            // together cannot both record the same count.
            const int now = ++running_;
            {
                // The lock ends before the delay; held through the sleep, it would make the
                // answers take turns.
                std::lock_guard<std::mutex> lock(mutex_);
                most_ = std::max(most_, now);
                ++hits_[req.matches[1]];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            std::string body;
            bool found = false;
            {
                // The body is copied under the lock, because set() may change the map from the
                // test's thread while this handler runs on a server thread.
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = bodies.find(req.matches[1]);
                if (it != bodies.end()) body = it->second, found = true;
            }
            // The count drops before the response goes out, so a download that starts on receipt
            // of this answer cannot push the peak above the limit.
            --running_;
            if (!found) {
                res.status = 404;
                return;
            }
            res.set_content(body, "image/png");
        });
        // Any path gets a good picture here, so a fetch that came this far could succeed. Zero
        // plainVisits therefore means that no GET was sent, not that one failed.
        plain_.server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++plainVisits;
            res.set_content(testing::blackPng(10, 10), "image/png");
        });
        started = tls_.start() && plain_.start();
    }
    std::string url(const std::string& name) const { return tls_.url("/p/" + name, "https"); }
    std::string plainUrl(const std::string& name) const { return plain_.url("/p/" + name); }
    std::string base() const { return tls_.url("/p", "https"); }
    int most() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_;
    }
    // operator[] yields 0 for a name that was never requested, which the checks for untouched
    // addresses rely on.
    int hits(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits_[name];
    }
    void set(const std::string& name, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        bodies[name] = std::move(body);
    }

    bool started = false;
    std::atomic<int> delayMs{0};
    std::atomic<int> plainVisits{0};

  private:
    testing::LoopbackServer<httplib::SSLServer> tls_;
    testing::LoopbackServer<> plain_;
    std::mutex mutex_;
    std::map<std::string, std::string> bodies;
    std::map<std::string, int> hits_;
    std::atomic<int> running_{0};
    int most_ = 0;
};

class PictureFetchTest : public ::testing::Test {
  protected:
    PictureFetchTest() : hg(options()) {}
    // The harness leaves the game unstarted; a test that needs it running calls startGame()
    // itself.
    static test::HeadlessOptions options() {
        test::HeadlessOptions o;
        o.start = false;
        return o;
    }
    void SetUp() override {
        ASSERT_TRUE(host.started);
        useClient(10000);
    }
    // The extra CA file lets the client accept the loopback host's certificate. Tests that call
    // this do so before their first fetch, so no picture is on its way when the client is
    // replaced.
    void useClient(long totalMs) {
        HttpClientConfig config;
        config.totalTimeoutMs = totalMs;
        config.extraCaFile = testing::sharedLoopbackCertificate().cert;
        game().services.http = createCurlHttpClient(config);
    }
    Game& game() { return hg.game(); }
    // Frames of 1/60 s with real time passing for the host, until `done` holds and nothing is
    // on its way; false after twenty seconds.
    template <typename Done>
    bool settleUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() || game().services.http->pendingCount() > 0 ||
               game().res().pendingPictures() > 0 || game().pictures().pending() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            hg.wait(1000.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // With a condition that always holds, only the three pending counts decide when this returns.
    bool settle() {
        return settleUntil([] { return true; });
    }
    // Fetches `url` into `file` and waits for the answer.
    PictureFetched fetch(const std::string& url, const std::filesystem::path& file) {
        std::optional<PictureFetched> got;
        PictureFetchCall call =
            game().pictures().fetch({url, file, 50, 50}, [&](const PictureFetched& r) { got = r; });
        EXPECT_FALSE(got) << "never answered inside the call";
        EXPECT_TRUE(settleUntil([&] { return got.has_value(); }));
        return got.value_or(PictureFetched{});
    }
    long count(const std::string& event) {
        const auto& e = game().services.analytics->events;
        return std::count(e.begin(), e.end(), event);
    }

    test::HeadlessGame hg;
    PictureHost host;
};

TEST_F(PictureFetchTest, PictureBombsAndBrokenPicturesNeverReplaceAPicture) {
    const std::string kept = testing::blackPng(64, 64);
    std::string broken = testing::blackPng(720, 720);
    // XOR with a nonzero mask changes the byte whatever it held, while the length and the first
    // bytes stay as they were.
    broken[broken.size() - 20] ^= 0x55;  // the header is fine, the pixels are not
    struct Row {
        const char* name;
        std::string body;
    };
    // Decoded at four bytes a pixel, the 30000 square would need 3.6 GB and the 8000 square still
    // 256 MB. The host labels all of these image/png, the JPEG and the HTML page too, so the
    // content type gives nothing away.
    const std::vector<Row> rows = {
        {"30000.png", testing::blackPng(30000, 30000)},
        {"16000.png", testing::blackPng(16000, 16000)},
        {"8000.png", testing::blackPng(8000, 8000)},
        {"30000.jpg", testing::jpegHeader(30000, 30000)},
        {"broken.png", broken},
        {"page.html", "<html><body>maintenance</body></html>"},
    };
    const auto file = game().paths.documents / "kept.png";
    // The same file is the target of every row, so one refusal that damaged it would show in the
    // rows after it as well.
    ASSERT_TRUE(writeFileAtomically(file, kept));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.set(row.name, row.body);
        const auto before = testing::snapshotDir(game().paths.documents);
        const PictureFetched r = fetch(host.url(row.name), file);
        EXPECT_FALSE(r.picture);
        EXPECT_FALSE(r.why.empty());
        // One hit proves that the host was asked and that a refused picture is not requested
        // again.
        EXPECT_EQ(host.hits(row.name), 1);
        EXPECT_EQ(readWholeFile(file), kept) << "the picture that was there stays";
        EXPECT_EQ(testing::dirChanges(before, testing::snapshotDir(game().paths.documents)),
                  std::vector<std::string>{})
            << "no incoming file is left behind";
    }

    // A good picture takes its place, decoded once and ready to show.
    host.set("good.png", testing::blackPng(720, 720));
    const PictureFetched good = fetch(host.url("good.png"), file);
    ASSERT_TRUE(good.picture) << good.why;
    EXPECT_EQ(good.picture->pixelW, 200) << "scaled to twice the 50 points it is drawn at";
    // The file keeps the bytes as they were sent, at 720 pixels, although the picture in memory is
    // scaled down.
    EXPECT_EQ(readWholeFile(file), testing::blackPng(720, 720));
    ASSERT_TRUE(game().res().cachedImage(file.string()));
    // The same id means that the fetch's own picture sits in the cache under the file's path, not
    // a second decode of it.
    EXPECT_EQ(game().res().cachedImage(file.string())->id, good.picture->id);
}

TEST_F(PictureFetchTest, OnlyHttpsAddressesAreFetched) {
    const auto file = game().paths.documents / "x.png";
    // The first address leads to a host that would answer with a good picture, so its scheme is
    // the only reason to fail. The fourth is https behind a leading space, which must not be
    // trimmed into a valid address.
    for (const std::string& url : {host.plainUrl("x.png"), std::string("ftp://127.0.0.1/x.png"),
                                   std::string("file:///etc/passwd"),
                                   std::string(" https://127.0.0.1/x.png"), std::string("")}) {
        SCOPED_TRACE(url);
        const PictureFetched r = fetch(url, file);
        EXPECT_FALSE(r.picture);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_EQ(host.plainVisits.load(), 0);

    // A promotion whose picture is named with http:// is not shown.
    auto promotions = std::make_shared<Promotions>(game());
    const auto promo = promoImagePath(game());
    // A usable picture is already on disk, so the checks below also catch a promotion that falls
    // back to showing the old one.
    ASSERT_TRUE(writeFileAtomically(promo, testing::blackPng(32, 32)));
    // `promopairs` leads from this game's id to a promotion's name, which is then the key under
    // `promotions`. The doubled braces matter: a list made up of pairs that begin with a string
    // becomes a JSON object.
    const nlohmann::json doc = {
        {"date", "new"},
        {"promopairs", {{game().options.tables().quorvelID, "summer"}}},
        {"promotions",
         {{"summer",
           {{"image_en", host.plainUrl("summer.png")}, {"link_en", "https://example.test/"}}}}}};
    promotions->onNewDocument(doc);
    ASSERT_TRUE(settle());
    // A little more game time after the last download, so that a show that comes late would still
    // be counted.
    hg.wait(100);
    EXPECT_EQ(count("promodebug_imagedownload_failed"), 1);
    EXPECT_EQ(count("promo_promo_show"), 0);
    EXPECT_FALSE(promotions->promoImageIsShown());
    EXPECT_EQ(readWholeFile(promo), testing::blackPng(32, 32));
    EXPECT_EQ(host.plainVisits.load(), 0);
}

// If the limit were counted from the fetch call instead, downloads in the seventh round, ending at
// 1.75 s, would miss it and `good` would fall short of 32.
TEST_F(PictureFetchTest, AtMostFourDownloadsRunAtOnceEachWithItsOwnTimeLimit) {
    // Real time is what this is about: each answer takes 250 ms, and 32 of them four at a time
    // take about two seconds, longer than the client's limit of 1.5 s per request. Counted from
    // its own start, every one ends well within its limit.
    useClient(1500);
    host.delayMs = 250;
    const int n = 32;
    int good = 0, answered = 0;
    std::vector<PictureFetchCall> calls;
    for (int i = 0; i < n; ++i) {
        const std::string name = std::to_string(i) + ".png";
        host.set(name, testing::blackPng(40, 40));
        calls.push_back(game().pictures().fetch(
            {host.url(name), game().paths.temporary / name, 50, 50}, [&](const PictureFetched& r) {
                // Failures count as answered too, so the wait ends even when downloads fail, and
                // `good` then tells how many did.
                ++answered;
                if (r.picture) ++good;
            }));
        EXPECT_LE(game().pictures().running(), kPictureDownloadsAtOnce);
    }
    ASSERT_TRUE(settleUntil([&] {
        EXPECT_LE(game().pictures().running(), kPictureDownloadsAtOnce);
        return answered == n;
    }));
    EXPECT_EQ(good, n);
    // This peak was counted by the host, independently of the fetcher's own running() checked
    // above.
    EXPECT_LE(host.most(), kPictureDownloadsAtOnce);
    // Two is enough to prove an overlap; whether the host ever sees four at once depends on thread
    // timing.
    EXPECT_GE(host.most(), 2) << "the downloads do run side by side";
}

TEST_F(PictureFetchTest, APictureBombReachesNoFeature) {
    host.set("bomb.png", testing::blackPng(30000, 30000));
    startGame(game());
    // Whatever the start itself fetches is finished before the bomb is handed to the three
    // features.
    ASSERT_TRUE(settle());

    // The promotion: nothing is shown, its old picture stays.
    auto promotions = std::make_shared<Promotions>(game());
    ASSERT_TRUE(writeFileAtomically(promoImagePath(game()), testing::blackPng(32, 32)));
    const nlohmann::json doc = {
        {"date", "bomb"},
        {"promopairs", {{game().options.tables().quorvelID, "bomb"}}},
        {"promotions",
         {{"bomb", {{"image_en", host.url("bomb.png")}, {"link_en", "https://example.test/"}}}}}};
    promotions->onNewDocument(doc);

    // A carousel icon: the row keeps its empty frame, no icon is kept.
    CarouselApp app;
    app.id = "bomb";
    app.name = "Bomb";
    app.image = host.url("bomb.png");
    auto row = createCarouselRow(game(), app, {});
    game().stage().root().insert(row);

    // A friend's picture: the row will show its stand-in, no picture is kept.
    game().settings.values["socialGraphBase"] = host.base();
    host.set("777/picture", testing::blackPng(16000, 16000));
    bool listReady = false;
    downloadFriendPictures(game(), nlohmann::json::parse(R"([{"user":{"id":"777"}}])"),
                           [&] { listReady = true; });

    // The list becomes ready although its picture is refused. The wait also covers the promotion's
    // and the icon's downloads, since settleUntil() needs the pending counts at zero.
    ASSERT_TRUE(settleUntil([&] { return listReady; }));
    hg.wait(500);
    EXPECT_EQ(count("promodebug_imagedownload_failed"), 1);
    EXPECT_FALSE(promotions->promoImageIsShown());
    EXPECT_EQ(readWholeFile(promoImagePath(game())), testing::blackPng(32, 32));
    EXPECT_EQ(count("morecarouseldebug_error_couldNotGetIcon"), 1);
    // `icon` is a weak reference, so an empty lock() means that no icon is alive.
    EXPECT_FALSE(row->icon.lock());
    EXPECT_FALSE(std::filesystem::exists(carouselIconPath(game(), "bomb")));
    EXPECT_FALSE(std::filesystem::exists(*friendPicturePath(game(), "777")));
    // The host was asked, so the missing file comes from a refusal and not from a request that was
    // never made.
    EXPECT_EQ(host.hits("777/picture"), 1);
}

TEST_F(PictureFetchTest, AFriendsListWaitsForItsPicturesAtMostFiveSeconds) {
    game().settings.values["socialGraphBase"] = host.base();
    // A picture that takes longer than the wait (in real time; the wait is on the game clock).
    host.delayMs = 1500;
    host.set("555/picture", testing::blackPng(100, 100));
    bool ready = false;
    downloadFriendPictures(game(), nlohmann::json::parse(R"([{"user":{"id":"555"}}])"),
                           [&] { ready = true; });
    // The two waits add up to exactly the limit and bracket it within 20 ms. They must take less
    // real time than the host's delay, or the picture could arrive first and make the list ready
    // early.
    hg.wait(kFriendPicturesWaitMs - 20);
    EXPECT_FALSE(ready) << "the list still waits for its picture";
    hg.wait(20);
    EXPECT_TRUE(ready) << "five seconds after the scores the list shows";
    // The picture still arrives, for the next visit.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(hasFriendPicture(game(), "555"));
}

TEST_F(PictureFetchTest, ALongFriendsListFetchesAtMostFiveHundredPictures) {
    game().settings.values["socialGraphBase"] = host.base();
    nlohmann::json data = nlohmann::json::array();
    // Ids run from 100000 to 101499 with rising scores, so the first 500 entries hold the lowest
    // scores. The checks on 100499 and 100500 thus show that the cut goes by position, not by
    // score.
    for (int i = 0; i < 1500; ++i)
        data.push_back(
            {{"user", {{"id", std::to_string(100000 + i)}, {"name", "F"}}}, {"score", i}});
    bool ready = false;
    downloadFriendPictures(game(), data, [&] { ready = true; });
    // The whole allowance is queued at once, before any frame has run; the next frame then starts
    // no more than four.
    EXPECT_EQ(game().pictures().pending(), kFriendListLimit);
    EXPECT_LE(game().services.http->pendingCount(), 0u) << "nothing starts inside the call";
    hg.wait(1000.0 / 60);
    EXPECT_LE(game().services.http->pendingCount(), static_cast<size_t>(kPictureDownloadsAtOnce));
    // No bodies are set, so these requests are answered with 404, and the list must become ready
    // all the same.
    ASSERT_TRUE(settleUntil([&] { return ready; }));
    EXPECT_EQ(host.hits("100499/picture"), 1);
    EXPECT_EQ(host.hits("100500/picture"), 0) << "entries past the limit get nothing";
    EXPECT_LE(host.most(), kPictureDownloadsAtOnce);
}

}  // namespace
}  // namespace kb
