#pragma once

// Runs one of the built game binaries as a child process, as a player or a driver would.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/atomic_file.h"

namespace kb::test {

struct BinaryRun {
    int status = -1;     // exit status; -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string output;  // stdout and stderr
};

// Runs `prefix binary args` through the shell with `script` on standard input (kept in
// `dir`/stdin.txt). `prefix` may set variables or limits ("HOME=/x ulimit -f 1;" style lines
// go in front as a shell fragment). Arguments are shell text: quote paths.
inline BinaryRun runBinary(const std::string& binary, const std::string& args,
                           const std::string& script, const std::filesystem::path& dir,
                           const std::string& prefix = "") {
    const std::filesystem::path input = dir / "stdin.txt";
    writeFileAtomically(input, script);
    const std::string cmd = prefix + " " + std::string(KELLABY_BIN_DIR) + "/" + binary + " " +
                            args + " < '" + input.string() + "' 2>&1";
    BinaryRun r;
    FILE* p = popen(("exec 2>&1; " + cmd).c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int rc = pclose(p);
    if (WIFEXITED(rc)) {
        r.status = WEXITSTATUS(rc);
        // The shell reports a child ended by a signal as 128 + the signal.
        if (r.status > 128) r.signal = r.status - 128;
    } else if (WIFSIGNALED(rc)) {
        r.signal = WTERMSIG(rc);
    }
    return r;
}

}  // namespace kb::test
