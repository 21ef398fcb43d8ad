#pragma once

#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace kb {

struct Game;

// Where `screenshot` and `tree` put their bytes; true once all of them are in place. The
// default writes the named file whole and reports any failed write.
using ScriptOutput = std::function<bool(const std::string& path, std::string_view bytes)>;

// Runs a headless script: one command a line, '#' starts a comment. Commands run as they
// are read, and each one's output files are complete before the next line is read.
// Returns the exit status: 0 after the last line or `quit`, 2 at the first bad line, at an
// output that could not be written whole, and when the script itself cannot be read (with a
// message naming the line on stderr). Numbers out of range are bad lines: a wait or drag
// takes at most kMaxScriptWaitMs, a coordinate at most kMaxScriptCoordinate either way.
int runScript(Game& game, std::istream& in, const ScriptOutput& output = {});

inline constexpr double kMaxScriptWaitMs = 1e7;
inline constexpr double kMaxScriptCoordinate = 1e5;

// One line of help per script command, for --help.
const char* scriptHelp();

// Advances the virtual clock by `ms` in frames of 1/60 s (the last one shorter).
void advanceVirtual(Game& game, double ms);

}  // namespace kb
