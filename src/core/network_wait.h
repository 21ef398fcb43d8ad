#pragma once

// Waiting for the network without racing it: while an answer is on its way the virtual clock
// stands, and frames of no length poll until it is in, so a headless run sees every answer at
// the first frame after its request however slow or busy the machine is. Only a real-time
// limit bounds the wait, for a host that never answers.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace kb {

struct Game;

// The answers a later poll hands over without anything else happening.
struct NetworkBacklog {
    std::size_t http = 0;    // HTTP transfers started and neither answered nor cancelled
    std::size_t social = 0;  // social answers and log-in phases due (held answers are not)
    // Pictures waiting for a download slot, downloading or being decoded (core/picture_fetch.h,
    // Resources::requestPicture).
    std::size_t pictures = 0;
    bool empty() const { return http == 0 && social == 0 && pictures == 0; }
    // "2 HTTP transfers, 1 social answer" (", 3 pictures" when there are) for an error message.
    std::string describe() const;
};

NetworkBacklog networkBacklog(Game& game);

inline constexpr std::chrono::milliseconds kNetworkWaitLimit{20000};

// Runs frames of no length until the backlog is empty and the files the answers wrote are on
// disk (their outcomes delivered), sleeping a moment between them so the transfer thread can
// work. False when `limit` of real time passed first (the backlog then
// says what is still missing).
bool settleNetwork(Game& game, std::chrono::milliseconds limit = kNetworkWaitLimit);

// Advances the virtual clock by `ms` in frames of 1/60 s, settling the network before each
// frame and after the last: every answer arrives in the frame after its request. False when
// the network took longer than `limit` of real time in all.
bool advanceSettled(Game& game, double ms, std::chrono::milliseconds limit = kNetworkWaitLimit);

// Advances the virtual clock in frames of 1/60 s, settled as above, until `done` holds, at most
// `maxMs` of virtual time. `done` is also looked at while the clock stands, so a wait for a
// request to reach a host that holds it ends as soon as it arrives. False when `done` never
// held or the network took longer than `limit` in all.
bool advanceSettledUntil(Game& game, const std::function<bool()>& done, double maxMs,
                         std::chrono::milliseconds limit = kNetworkWaitLimit);

}  // namespace kb
