#pragma once

namespace kb {

struct Game;

// One frame of the game, the same for every driver: the desktop window's loop, the benchmark,
// the headless virtual clock, and later a browser's animation frame. In order: handles the
// window and input events already queued, delivers finished network answers, moves the clock by
// `dtMs` and runs what is due, delivers the answers of alerts, presents the frame when anything
// drawn changed, and after a present decodes the pictures that were only sized so far. Never
// waits for anything. Returns false once the player closed the window; the step then does
// nothing else.
bool step(Game& game, double dtMs);

// How long a driver may sleep waiting for input before the next step has work: 0 while
// anything moves or a change waits to be presented, else the time until the next timer is
// due, at most a frame while a network answer is awaited; infinity when nothing is scheduled.
double idleMs(Game& game);

}  // namespace kb
