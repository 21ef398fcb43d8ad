#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/log.h"

namespace kb {

void silenceLogForFuzzing() {
    setLogSink([](std::string_view) {});
}

std::filesystem::path makeFuzzScratchDir(const char* name, std::filesystem::path base) {
    // Kept for the exit handler, which is registered once for every folder of the run.
    static std::vector<std::filesystem::path> made;
    if (base.empty()) base = std::filesystem::temp_directory_path();
    std::string pattern = (base / (std::string("kb-fuzz-") + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    if (made.empty()) {
        std::atexit([] {
            std::error_code ignored;
            for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
        });
    }
    made.emplace_back(pattern);
    return made.back();
}

}  // namespace kb
