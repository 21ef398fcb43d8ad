/*
 * Refuses a text by its length, then by bracket depth found in one scan, and only then lets
 * nlohmann::json build a value.
 */
#include "platform/bounded_json.h"

#include <algorithm>
#include <exception>

namespace kb {

int jsonNestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash covers just the next character, so in "a\"[" the inner quote does not
            // end the string and the bracket stays uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> decodeBoundedJson(std::string_view text, std::size_t maxBytes,
                                                int maxDepth, std::string* why) {
    auto refuse = [why](const std::string& reason) -> std::optional<nlohmann::json> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (text.size() > maxBytes) return refuse("longer than " + std::to_string(maxBytes) + " bytes");
    // A depth equal to the limit passes: "[[1]]" counts 2 and is decoded when maxDepth is 2.
    if (jsonNestingDepth(text) > maxDepth)
        return refuse("nested deeper than " + std::to_string(maxDepth) + " levels");
    try {
        // Throws on malformed input, an empty text included; the catch turns that into a refusal.
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return refuse(std::string("not JSON (") + e.what() + ")");
    }
}

}  // namespace kb
