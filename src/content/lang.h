#pragma once

#include <map>
#include <string>

namespace kb {

// The interface texts of every language and the lookup in the current one.
// The texts module owns the loading and the placeholder helpers; screens only call get().
class Lang {
public:
    // The text of `key` in the current language; falls back to English, then to the key
    // itself (so a missing text is visible, never a crash).
    std::string get(const std::string& key) const;

    std::string current = "en";
    std::map<std::string, std::map<std::string, std::string>> tables;
};

}  // namespace kb
