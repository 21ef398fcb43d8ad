#pragma once

// What a fuzz target does when a property that must always hold does not: report it and stop,
// so libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

#define KB_FUZZ_CHECK(condition)                                                         \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, \
                         #condition);                                                    \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace kb {
// Keeps the log quiet: a fuzzer's inputs are broken on purpose, and every line costs time.
void silenceLogForFuzzing();
}  // namespace kb
