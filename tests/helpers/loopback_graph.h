#pragma once

// A headless game whose social network is the real Graph client talking to a loopback host
// through the game's own HTTP client, and frames that let real time pass for its answers.

#include <chrono>
#include <string>
#include <thread>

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

// Frames of 50 ms of the virtual clock, with a millisecond of real time after each for the
// loopback answers to arrive.
inline void waitLive(HeadlessGame& g, double ms) {
    for (double t = 0; t < ms; t += 50) {
        g.wait(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Frames as waitLive until `done` holds, for at most `ms` of virtual time; returns `done()`.
template <typename Done>
bool waitLiveFor(HeadlessGame& g, Done done, double ms = 20000) {
    for (double t = 0; t < ms && !done(); t += 50) waitLive(g, 50);
    return done();
}

}  // namespace kb::test
