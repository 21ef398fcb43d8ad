#pragma once

// A started headless game whose every host (content, Graph, push) is the one fault host of the
// row's fault, with the client's time limits for that fault: the base of the tables in which a
// networked feature meets every network fault. The fault hosts are shared by the test suite,
// and everything that ends well on them (the slow answer, the host behind the plain redirect,
// the host with the untrusted certificate) serves a real picture, so a client that waits too
// long, follows the redirect or skips the certificate check replaces a picture and is caught.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/network_wait.h"
#include "helpers/fault_server.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"

namespace kb::test {

class FaultGameTest : public ::testing::TestWithParam<testing::NetFault> {
  public:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<TempDir>();
        server_ = std::make_unique<testing::FaultServer>();
        server_->slowMs = 1500;  // above the short limit of faultLimits()
        server_->goodBody = goodPicture();
        server_->goodType = "image/png";
        if (!server_->start(certs_->path())) server_.reset();
    }
    static void TearDownTestSuite() {
        server_.reset();
        certs_.reset();
    }

    // A picture the game decodes.
    static std::string goodPicture() {
        return readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_promo/close.png")
            .value_or("");
    }

  protected:
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "the fault hosts cannot start (openssl is needed)";
        ASSERT_FALSE(server_->goodBody.empty());
        HeadlessOptions o;
        o.start = false;
        hg_ = std::make_unique<HeadlessGame>(o);
    }
    void TearDown() override {
        EXPECT_EQ(faults().plainVisits.load(), 0) << "a redirect to plain http was followed";
    }

    testing::NetFault fault() const { return GetParam(); }
    testing::FaultServer& faults() { return *server_; }
    HeadlessGame& headless() { return *hg_; }
    Game& game() { return hg_->game(); }
    // The directory that holds the documents and temporary directories, and nothing else.
    std::filesystem::path gameRoot() { return game().paths.documents.parent_path(); }

    // Points every host at the fault, runs `beforeStart` (the files a returning player has),
    // starts the game and lets the start-up's own requests end.
    void start(const std::function<void(Game&)>& beforeStart = nullptr) {
        Game& g = game();
        const std::string host = "https://" + faults().host(fault());
        g.settings.values["contentHost"] = host;
        g.settings.values["pushHost"] = host;
        g.settings.values["socialGraphBase"] = host;
        const auto limits = testing::faultLimits(fault());
        g.services.http = createCurlHttpClient(
            HttpClientConfig{limits.connectMs, limits.totalMs, faults().caFile()});
        if (beforeStart) beforeStart(g);
        startGame(g);
        ASSERT_TRUE(settle()) << "a start-up request never ended";
        // The start-up's timers (the rating prompt, the bonus check, the silent log-out) run
        // before the row begins, so what they write is not taken for the row's doing.
        hg_->wait(2500);
        ASSERT_TRUE(settle()) << "a start-up request never ended";
    }

    // Runs frames of 1/60 s, the clock standing while a request is on its way, until `done`
    // holds and no request is on its way, then one more frame to show the outcome; false when
    // that has not happened after 20 s of virtual time or of network, far beyond every time
    // limit of the client.
    template <typename Done>
    bool settleUntil(Done done) {
        if (!hg_->waitUntil([&] { return done() && networkBacklog(game()).empty(); })) return false;
        hg_->wait(1000.0 / 60);
        // What that frame wrote is on disk too, so a test compares folders at rest.
        if (game().services.files) game().services.files->drain();
        return true;
    }
    bool settle() {
        return settleUntil([] { return true; });
    }

    // The targets the fault host was asked for that hold `part`. The hosts that take no
    // request (refused, silent, the untrusted certificate) record none.
    std::vector<std::string> askedFor(const std::string& part) {
        std::vector<std::string> targets;
        for (const auto& r : faults().requests(fault()))
            if (r.target.find(part) != std::string::npos) targets.push_back(r.target);
        return targets;
    }
    // Whether the row's host takes requests, so a row can show that its download was tried.
    bool hostTakesRequests() const {
        using testing::NetFault;
        return fault() != NetFault::Refused && fault() != NetFault::Silent &&
               fault() != NetFault::BadCertificate;
    }

  private:
    static inline std::unique_ptr<TempDir> certs_;
    static inline std::unique_ptr<testing::FaultServer> server_;
    std::unique_ptr<HeadlessGame> hg_;
};

// "refused", "plain_redirect", ...: the row's name in the test's name.
inline std::string faultRowName(const ::testing::TestParamInfo<testing::NetFault>& info) {
    std::string name = testing::netFaultName(info.param);
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

}  // namespace kb::test
