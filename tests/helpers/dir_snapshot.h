#pragma once

// Every file under a directory with its bytes, so a test can show that something left the disk
// exactly as it was, or name what it changed: files added, removed or rewritten anywhere below.

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"

namespace kb::testing {

// Relative path (generic form) -> contents, for every regular file below `root`.
using DirSnapshot = std::map<std::string, std::string>;

inline DirSnapshot snapshotDir(const std::filesystem::path& root) {
    DirSnapshot files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        files[std::filesystem::relative(it->path(), root).generic_string()] =
            readWholeFile(it->path()).value_or("(unreadable)");
    }
    return files;
}

// What turned `before` into `after`, one line per file ("added x", "removed y", "changed z");
// empty when nothing did.
inline std::vector<std::string> dirChanges(const DirSnapshot& before, const DirSnapshot& after) {
    std::vector<std::string> changes;
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            changes.push_back("removed " + name);
        else if (it->second != bytes)
            changes.push_back("changed " + name);
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) changes.push_back("added " + name);
    return changes;
}

}  // namespace kb::testing
