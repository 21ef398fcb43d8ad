#pragma once

namespace kb {

// Parses the command line, runs the game windowed, headless or as a benchmark, and returns
// the process exit status (2 for a bad command line or script).
int runApp(int argc, char** argv, bool releaseBuild);

}  // namespace kb
