#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Replaces the file at `path` with `contents` so that a crash at any moment leaves either the
// old file or the new one, never a mix: the bytes go to a fresh temporary file in the same
// directory, are flushed to the disk, and the temporary file is then renamed over `path`.
// Returns true once the new contents are in place. On failure (missing directory, full disk,
// `path` is a directory, ...) returns false, logs why, removes the temporary file and leaves
// the old file untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Removes what a write killed half-way leaves behind: the regular files in `dir` named
// ".<name>.tmp-XXXXXX" (six letters or digits), the temporary files of writeFileAtomically()
// and of downloads written the same way. Anything else, links and directories included, is left
// alone. Meant for start-up, before anything writes to `dir`. Returns how many were removed;
// a directory that cannot be listed removes nothing (logged).
int removeStaleTemporaryFiles(const std::filesystem::path& dir);

// Writes `contents` to `path` in place (created or truncated, no temporary file), for outputs
// a caller names, which may be devices or pipes. True only when every byte was written and the
// file closed cleanly; false, logged, on any failure (a full disk, a file-size limit, no
// directory).
bool writeWholeFile(const std::filesystem::path& path, std::string_view contents);

// Returns the whole contents of the regular file at `path`, byte for byte, or nothing when it
// does not exist or cannot be read (a read error other than a missing file is logged).
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace kb
