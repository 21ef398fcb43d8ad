#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// The stored form of a counter or progress value: the decimal digits masked with a stream drawn
// from the scrambling key and the storage key, followed by a check over all three, in lower-case
// hex. A value copied to another storage key, edited by hand or written under another
// scrambling key fails the check. This keeps casual edits out; it is not encryption.
std::string scrambleNumber(std::int64_t value, std::string_view storageKey,
                           std::string_view scrambleKey);

// The value of a stored form written by scrambleNumber() under the same two keys, or nothing
// when the text fails the check or is not of that form.
std::optional<std::int64_t> unscrambleNumber(std::string_view stored, std::string_view storageKey,
                                             std::string_view scrambleKey);

}  // namespace kb
