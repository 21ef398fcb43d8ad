#pragma once

// Decoding JSON that came from outside (a server's answer, a downloaded document) with bounds
// on its length and nesting checked before any decoding, so a hostile text can neither exhaust
// memory nor overflow the stack when the decoded value is later copied, compared or freed (each
// of which recurses once per level).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kb {

// The deepest nesting of brackets outside strings in `text`, counted without decoding and
// without recursion. A text that is no JSON still gets a number (an upper bound of what a
// decoder would build).
int jsonNestingDepth(std::string_view text);

// The decoded value of `text`, or nothing when it is longer than `maxBytes`, nests deeper than
// `maxDepth` or is not JSON. `why`, when given, receives the reason for nothing. Never throws.
std::optional<nlohmann::json> decodeBoundedJson(std::string_view text, std::size_t maxBytes,
                                                int maxDepth, std::string* why = nullptr);

}  // namespace kb
