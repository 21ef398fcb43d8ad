#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace kb::testing {

// Copies a box file and its write-ahead log into `into`, as a process killed at this instant
// would leave them on disk (the shared-memory index is rebuilt by whoever opens the copy).
inline void snapshotBoxFiles(const std::filesystem::path& boxDir, const std::string& name,
                             const std::filesystem::path& into) {
    std::filesystem::create_directories(into);
    for (const std::string suffix : {"", "-wal"}) {
        std::error_code ignored;
        std::filesystem::copy_file(boxDir / (name + suffix), into / (name + suffix),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

}  // namespace kb::testing
