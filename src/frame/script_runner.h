#pragma once

#include <istream>
#include <string>

namespace kb {

struct Game;

// Runs a headless script: one command a line, '#' starts a comment. Commands run as they
// are read, and each one's output files are complete before the next line is read.
// Returns the exit status: 0 after the last line or `quit`, 2 at the first bad line (with a
// message naming the line on stderr).
int runScript(Game& game, std::istream& in);

// One line of help per script command, for --help.
const char* scriptHelp();

// Advances the virtual clock by `ms` in frames of 1/60 s (the last one shorter).
void advanceVirtual(Game& game, double ms);

}  // namespace kb
