/*
 * Builds the puzzle catalogue from JSON texts and answers lookups by category and puzzle number.
 * The master text gives the category lists and photo credits, and each language text adds answers
 * and letters under the same puzzle keys. Damaged entries are logged and skipped, so a partly
 * loaded catalogue stays usable. A lookup joins the separate maps by key when it is called, while
 * level ends are worked out once from the list lengths, which is why loadCatalogue sets them after
 * reading the master.
 */
#include "content/catalogue.h"

#include <nlohmann/json.hpp>

#include "content/lang.h"
#include "core/game.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace kb {

namespace {

using Json = nlohmann::json;

// A null value stands for a refused text. An accepted object is never null, not even an empty one,
// so callers can tell the two apart with is_null.
Json parseObject(std::string_view text, const std::string& what) {
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        logLine("catalogue: " + what + " is not a JSON object; it is left out");
        return Json();
    }
    return parsed;
}

// Whether an answer has anything to spell: a character other than a space or one of the
// pre-filled marks ! ? , - ' . (which the answer row fills by itself).
bool hasLetter(std::string_view word) {
    // Compares bytes, which works for UTF-8 because every byte of an accented letter is outside
    // this ASCII set. "?!" and an empty word give false; "7" gives true.
    return word.find_first_not_of(" !?,-'.") != std::string_view::npos;
}

// A credit field, empty when absent or not a text.
std::string creditField(const Json& entry, const char* field) {
    const auto found = entry.find(field);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// False means that something was missing or damaged, not that nothing was loaded: the usable parts
// are kept. Lists are appended to, so a second call on the same catalogue would repeat its
// puzzles.
bool Catalogue::loadMaster(std::string_view json) {
    const Json root = parseObject(json, "content/catalogue.json");
    if (root.is_null()) return false;
    bool complete = true;

    // Category lists first; they also open an empty record table for every language.
    const auto master = root.find("contentMaster");
    if (master == root.end() || !master->is_object()) {
        logLine("catalogue: no \"contentMaster\" object; there are no puzzles");
        complete = false;
    } else {
        for (const auto& [category, keys] : master->items()) {
            if (!keys.is_array()) {
                logLine("catalogue: the list of \"" + category + "\" is not a list; skipped");
                complete = false;
                continue;
            }
            std::vector<std::string>& list = contentMaster[category];
            for (const Json& key : keys) {
                // A skipped key leaves no gap, unlike a credit entry below: ["a", 5, "b"] makes
                // "b" puzzle 2, not 3.
                if (key.is_string()) {
                    list.push_back(key.get<std::string>());
                } else {
                    logLine("catalogue: a key of \"" + category + "\" is not a text; skipped");
                    complete = false;
                }
            }
        }
    }
    // try_emplace leaves records alone that are already there, so a language loaded before the
    // master is not wiped.
    for (const std::string& code : languageList()) contentNames.try_emplace(code);

    const auto credits = root.find("contentCredits");
    if (credits == root.end() || !credits->is_object()) {
        logLine("catalogue: no \"contentCredits\" object; the photos show no credits");
        return false;
    }
    for (const auto& [key, entries] : credits->items()) {
        std::vector<CreditEntry>& list = contentCredits[key];
        if (!entries.is_array()) {
            logLine("catalogue: the credits of \"" + key + "\" are not a list; skipped");
            complete = false;
            continue;
        }
        for (const Json& entry : entries) {
            // Entries keep their place (entry 2 stays second) even when entry 1 is unusable.
            if (entry.is_object())
                list.push_back({creditField(entry, "name"), creditField(entry, "site")});
            else
                list.push_back({});
        }
    }
    return complete;
}

// One usable record is enough for true. A second load for the same code replaces records with
// equal keys and keeps the others.
bool Catalogue::loadLanguage(const std::string& code, std::string_view json) {
    const std::string file = "content/words_" + code + ".json";
    const Json root = parseObject(json, file);
    if (root.is_null()) return false;
    std::map<std::string, PuzzleRecord>& records = contentNames[code];
    std::size_t usable = 0;
    for (const auto& [key, value] : root.items()) {
        // The order of these tests matters: operator[] on a const value must not be given an
        // absent key, so contains comes first.
        const bool textFields = value.is_object() && value.contains("word") &&
                                value["word"].is_string() && value.contains("letters") &&
                                value["letters"].is_string();
        if (!textFields) {
            logLine("catalogue: the " + code + " record of \"" + key +
                    "\" has no text word and letters; skipped");
            continue;
        }
        std::string word = value["word"].get<std::string>();
        if (!hasLetter(word)) {
            logLine("catalogue: the " + code + " record of \"" + key +
                    "\" has an answer without letters; skipped");
            continue;
        }
        records[key] = {std::move(word), value["letters"].get<std::string>()};
        ++usable;
    }
    if (usable == 0) {
        logLine("catalogue: " + file + " holds no usable record");
        return false;
    }
    return true;
}

int Catalogue::categoryLength(const std::string& category) const {
    const auto found = contentMaster.find(category);
    return found == contentMaster.end() ? 0 : static_cast<int>(found->second.size());
}

// Gives nothing only for an unknown category or a number outside its list. A puzzle without a
// record in this language, or without credits, is still found, with that field left at its initial
// value.
std::optional<PuzzleLookup> Catalogue::lookup(const std::string& category, int p,
                                              const std::string& language) const {
    const auto list = contentMaster.find(category);
    // Numbers start at 1: in a list of three, p = 3 reads index 2, while 0 and 4 are refused.
    if (list == contentMaster.end() || p < 1 || p > static_cast<int>(list->second.size()))
        return std::nullopt;
    PuzzleLookup found;
    found.key = list->second[static_cast<std::size_t>(p - 1)];
    found.number = p;
    found.categoryLength = static_cast<int>(list->second.size());
    if (const auto names = contentNames.find(language); names != contentNames.end()) {
        if (const auto record = names->second.find(found.key); record != names->second.end())
            found.record = record->second;
    }
    if (const auto credits = contentCredits.find(found.key); credits != contentCredits.end())
        found.credits = credits->second;
    return found;
}

const std::vector<std::string>& catalogueLoadOrder() {
    static const std::vector<std::string> order = {"en", "nl", "da", "sv", "de", "no", "fr"};
    return order;
}

// For example, "arcade", "airfield" and 2 give "content/arcade/airfield_2.jpg".
std::string photoPath(const std::string& category, const std::string& key, int n) {
    return "content/" + category + "/" + key + "_" + std::to_string(n) + ".jpg";
}

std::string fallbackPhotoPath(int n) {
    return "content/en/airfield_" + std::to_string(n) + ".jpg";
}

void setupLevels(OptionsTables& options, const Catalogue& catalogue) {
    for (const std::string& category : options.categories) {
        std::vector<int> ends;
        const int length = catalogue.categoryLength(category);
        // Guards the remainder below against division by zero; with a step under 1 the category
        // gets no level ends. With a step of 10 and 25 puzzles the ends are 10 and 20, and the
        // last five puzzles close no level.
        if (options.levelBonusSteps >= 1) {
            for (int p = 1; p <= length; ++p)
                if (p % options.levelBonusSteps == 0) ends.push_back(p);
        }
        // Replaces the old list rather than adding to it, so this can run again after another
        // load.
        options.levels[category] = std::move(ends);
    }
}

void setupLevels(Game& game) {
    if (game.catalogue) setupLevels(game.options.startUpTables(), *game.catalogue);
}

// The catalogue is handed to the game before any file is read and stays there on failure, holding
// whatever could be loaded.
bool loadCatalogue(Game& game, std::string& reason) {
    auto catalogue = std::make_shared<Catalogue>();
    game.catalogue = catalogue;
    reason.clear();
    // The first fault found is the one reported; every file is still read, so the log lists
    // them all.
    auto fail = [&reason](const std::string& why) {
        logLine("catalogue: " + why);
        if (reason.empty()) reason = why;
    };
    const std::filesystem::path dir = game.paths.assets / "content";
    if (const auto master = readWholeFile(dir / "catalogue.json")) {
        // The result is ignored: missing credits or a skipped key are only logged, and just an
        // empty catalogue or an empty category counts as a failure here.
        catalogue->loadMaster(*master);
        if (catalogue->contentMaster.empty()) {
            fail("content/catalogue.json is damaged: it lists no categories");
        } else {
            for (const std::string& category : game.options.tables().categories) {
                if (catalogue->categoryLength(category) == 0)
                    fail("content/catalogue.json lists no puzzles for the category \"" + category +
                         "\"");
            }
        }
    } else {
        fail("content/catalogue.json is missing or cannot be read");
    }
    // Needed when the master is missing or refused, since loadMaster then never reaches its own
    // step that opens these tables.
    for (const std::string& code : languageList()) catalogue->contentNames.try_emplace(code);
    for (const std::string& code : catalogueLoadOrder()) {
        const std::string file = "content/words_" + code + ".json";
        const auto words = readWholeFile(dir / ("words_" + code + ".json"));
        if (!words)
            fail(file + " is missing or cannot be read");
        else if (!catalogue->loadLanguage(code, *words))
            fail(file + " is damaged: it holds no usable puzzle");
    }
    // Must follow the master's loading, as it reads the category lengths; it runs after a failure
    // too, giving empty categories empty level lists.
    setupLevels(game);
    return reason.empty();
}

}  // namespace kb
