#pragma once

// A headless game whose social network is the real Graph client talking to a loopback host
// through the game's own HTTP client, and frames that wait for its answers.

#include <string>

#include "core/game.h"
#include "helpers/headless_game.h"
#include "platform/social_network.h"

namespace kb::test {

// Replaces the game's social network with the Graph client at `graphBase` (dialogs at
// `dialogBase`), over `game.services.http`, its session file in the documents directory and its
// clock the game's own. Set the HTTP client first.
inline void useGraphNetwork(Game& game, const std::string& graphBase, const std::string& dialogBase,
                            const std::string& appId) {
    GraphSettings s;
    s.graphBase = graphBase;
    s.dialogBase = dialogBase;
    s.appId = appId;
    s.clientToken = "CLIENT";
    s.sessionFile = game.paths.documents / "fb-session";
    Scheduler* clock = &game.stage().scheduler();
    s.nowMs = [clock] { return clock->now(); };
    game.services.social =
        createGraphSocialNetwork(game.services.http, *game.services.urls, std::move(s));
}

// Advances the virtual clock by `ms`, each answer of the loopback host arriving in the frame
// after its request (the clock stands while one is on its way), so the outcome is the same on
// a busy machine.
inline void waitLive(HeadlessGame& g, double ms) {
    EXPECT_TRUE(g.waitSettled(ms)) << "the loopback host did not answer within 20 s";
}

// Frames as waitLive until `done` holds, for at most `ms` of virtual time; returns `done()`.
template <typename Done>
bool waitLiveFor(HeadlessGame& g, Done done, double ms = 20000) {
    return g.waitUntil(done, ms);
}

}  // namespace kb::test
