// Fills in the filler letters of the puzzle source data, once.
//
//   ./make_pools.sh        (compiles this file against the game's letter pool code and runs it)
//
// Every puzzle and language that has no "letters" yet gets a pool of 20 from the game's own
// generator; pools already there are never touched, so the shipped letters stay fixed once made.
// The clock is a fake one that starts at a fixed second and moves one second per pool, so the
// same source data always gives the same pools.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tools/letter_pools.h"

namespace {

using Json = nlohmann::ordered_json;

const char* const kLanguages[] = {"en", "de", "nl", "fr", "no", "da", "sv"};

std::string dumpLine(const Json& value) {
    return value.dump(-1, ' ', false);
}

// One puzzle per block and one field per line, so a reviewer can read and diff it.
std::string layout(const Json& doc) {
    std::ostringstream out;
    out << "{\n  \"backgrounds\": {\n";
    std::size_t i = 0;
    for (const auto& [name, colours] : doc["backgrounds"].items()) {
        out << "    " << dumpLine(name) << ": " << dumpLine(colours)
            << (++i < doc["backgrounds"].size() ? ",\n" : "\n");
    }
    out << "  },\n  \"fallbackPictures\": [\n";
    i = 0;
    for (const Json& picture : doc["fallbackPictures"]) {
        out << "    " << dumpLine(picture) << (++i < doc["fallbackPictures"].size() ? ",\n" : "\n");
    }
    out << "  ],\n  \"puzzles\": [\n";
    i = 0;
    for (const Json& puzzle : doc["puzzles"]) {
        out << "    {\n";
        std::size_t field = 0;
        for (const auto& [name, value] : puzzle.items()) {
            out << "      " << dumpLine(name) << ": " << dumpLine(value)
                << (++field < puzzle.size() ? ",\n" : "\n");
        }
        out << "    }" << (++i < doc["puzzles"].size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_pools <puzzles.json>\n";
        return 2;
    }
    const std::string path = argv[1];
    Json doc;
    {
        std::ifstream in(path);
        doc = Json::parse(in, nullptr, false);
    }
    if (doc.is_discarded() || !doc.contains("puzzles")) {
        std::cerr << "make_pools: " << path << " is not puzzle source data\n";
        return 1;
    }

    std::int64_t clock = 1'500'000'000;
    kb::LetterPoolSource source;
    source.nowSeconds = [&clock] { return clock++; };
    source.shuffle = kb::shuffleBag;
    kb::LetterPools pools(source);

    int made = 0;
    for (Json& puzzle : doc["puzzles"]) {
        Json letters = puzzle.contains("letters") ? puzzle["letters"] : Json::object();
        Json ordered = Json::object();
        for (const char* language : kLanguages) {
            if (letters.contains(language)) {
                ordered[language] = letters[language];
            } else {
                ordered[language] = pools.getRandomLetters(20, language);
                ++made;
            }
        }
        puzzle["letters"] = ordered;
    }

    const std::string text = layout(doc);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << "make_pools: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << "make_pools: cannot replace " << path << "\n";
        return 1;
    }
    std::cerr << "make_pools: " << made << " new pools\n";
    return 0;
}
