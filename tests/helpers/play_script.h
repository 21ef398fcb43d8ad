#pragma once

// Writes headless scripts (commands only) that play a category from a fresh install: the play
// button, then for each puzzle its letters typed, the wait for the win panel's entrances and a
// tap on the next-word button. The answers come from the shipped catalogue.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/catalogue.h"
#include "play/keyboard_letters.h"

namespace kb::test {

// The catalogue as shipped, with the records of `language`; empty tables when a file is
// missing (the callers' checks then fail on the puzzle count).
inline Catalogue shippedCatalogue(const std::string& language) {
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::filesystem::path content = std::filesystem::path(KELLABY_ASSETS_DIR) / "content";
    Catalogue c;
    c.loadMaster(read(content / "catalogue.json"));
    c.loadLanguage(language, read(content / ("words_" + language + ".json")));
    return c;
}

// Canvas points the script taps: the main menu's play button (the top one of the stack) and
// the win panel's next-word button (the bottom one).
inline constexpr const char* kTapPlay = "tap 160 100";
inline constexpr const char* kTapNextWord = "tap 160 528";

// A script solving puzzles 1..count of `category` in `language`, then writing the display list
// to `treeFile`. Each puzzle waits out its colour wave (40 ms a position + 800 ms) and the
// 2800 ms of the panel's entrances before the next word, then the 500 ms slide.
inline std::string playScript(const Catalogue& c, const std::string& language, int count,
                              const std::string& treeFile, const std::string& category = "arcade") {
    std::ostringstream s;
    s << "# solves puzzles 1.." << count << " of " << category << " in " << language << "\n";
    s << "wait 700\n" << kTapPlay << "\nwait 600\n";
    for (int n = 1; n <= count; ++n) {
        const auto p = c.lookup(category, n, language);
        if (!p || !p->record) break;
        const auto chars = splitCharacters(p->record->word);
        std::string letters;
        for (const auto& ch : lettersOfAnswer(chars)) letters += ch;
        s << "# " << n << ": " << p->record->word << "\n";
        s << "text " << letters << "\n";
        s << "wait " << 40 * chars.size() + 800 + 2800 << "\n";
        s << kTapNextWord << "\nwait 600\n";
    }
    s << "tree " << treeFile << "\n";
    return s.str();
}

}  // namespace kb::test
