#pragma once

// What a fuzz target does when a property that must always hold does not: report it and stop,
// so libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// A new folder named after `name` under `base` (the system's temporary folder when empty),
// removed with everything in it when the run ends; aborts when it cannot be made.
std::filesystem::path makeFuzzScratchDir(const char* name, std::filesystem::path base = {});
}  // namespace kb
