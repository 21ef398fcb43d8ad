#pragma once

// A headless game with the real HTTP client and a loopback host that serves promotion
// pictures: "/img/<name>.png" is a real picture, "/text.png" a 200 answer that is no picture,
// "/missing.png" a 404, "/huge.png" a picture-sized answer over the download cap.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/picture_fetch.h"
#include "helpers/headless_game.h"
#include "helpers/loopback_certificate.h"
#include "helpers/loopback_server.h"
#include "platform/atomic_file.h"

namespace kb::test {

class PromoFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        picture =
            readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_promo/close.png").value();
        otherPicture =
            readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_promo/closeplate.png")
                .value();
        auto& s = host.server;
        s.Get(R"(/img/(\w+)\.png)", [this](const httplib::Request& rq, httplib::Response& rs) {
            {
                std::lock_guard<std::mutex> lock(mu);
                served.push_back(rq.path);
            }
            rs.set_content(rq.matches[1] == "other" ? otherPicture : picture, "image/png");
        });
        s.Get("/text.png", [](const httplib::Request&, httplib::Response& rs) {
            rs.set_content("<html>not a picture</html>", "text/html");
        });
        s.Get("/missing.png", [](const httplib::Request&, httplib::Response& rs) {
            rs.status = 404;
            rs.set_content("gone", "text/plain");
        });
        s.Get("/huge.png", [this](const httplib::Request&, httplib::Response& rs) {
            std::string body = picture;
            body.resize(4 * 1024 * 1024 + 1, '\0');
            rs.set_content(body, "image/png");
        });
        ASSERT_TRUE(host.start());
        HttpClientConfig config;
        config.extraCaFile = certificate().cert;
        game().services.http = createCurlHttpClient(config);
    }

    // Pictures come over https only.
    static const testing::LoopbackCertificate& certificate() {
        return testing::sharedLoopbackCertificate();
    }

    Game& game() { return hg.game(); }
    std::string url(const std::string& path) const { return host.url(path, "https"); }
    std::string image(const std::string& name) const { return url("/img/" + name + ".png"); }

    // Lets every request on its way be answered, the virtual clock standing.
    void settle() {
        EXPECT_TRUE(hg.settleNetwork()) << "a request got no answer within 20 s";
        hg.wait(0);
    }

    // Analytics events sent so far, and how often one of them was.
    const std::vector<std::string>& events() { return game().services.analytics->events; }
    long count(const std::string& event) {
        return std::count(events().begin(), events().end(), event);
    }
    void clearEvents() { game().services.analytics->events.clear(); }

    // The promotion layers on the stage, bottom to top.
    std::vector<Node*> promoLayers() {
        std::vector<Node*> out;
        for (auto& c : hg.runtime().stage().root().children())
            if (c->name == "promo") out.push_back(c.get());
        return out;
    }
    Node* child(Node* parent, const std::string& name) {
        if (!parent) return nullptr;
        for (auto& c : parent->children())
            if (c->name == name) return c.get();
        return nullptr;
    }
    // Taps the middle of a node as the player would.
    void tapNode(Node* n) {
        ASSERT_NE(n, nullptr);
        Rect b = n->contentBounds();
        hg.tap(b.x + b.w / 2, b.y + b.h / 2);
    }

    HeadlessGame hg;
    testing::LoopbackServer<httplib::SSLServer> host{certificate().cert.c_str(),
                                                     certificate().key.c_str()};
    std::string picture, otherPicture;
    std::mutex mu;
    std::vector<std::string> served;
};

}  // namespace kb::test
