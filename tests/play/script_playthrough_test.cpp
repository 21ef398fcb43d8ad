#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/headless_game.h"
#include "helpers/play_script.h"
#include "platform/atomic_file.h"

namespace kb::test {
namespace {

// One line of an --events-out or --sounds-out file: the virtual time and the name.
struct Stamped {
    long ms;
    std::string name;
};

std::vector<Stamped> readStamped(const std::filesystem::path& p) {
    std::vector<Stamped> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.push_back({std::stol(line.substr(0, tab)), line.substr(tab + 1)});
    }
    return out;
}

std::vector<long> timesOf(const std::vector<Stamped>& v, const std::string& name) {
    std::vector<long> t;
    for (auto& s : v)
        if (s.name == name) t.push_back(s.ms);
    return t;
}

std::string readAll(const std::filesystem::path& p) {
    return readWholeFile(p).value_or("");
}

// Runs the development binary headless on a generated script in a fresh documents directory.
struct ScriptRun {
    TempDir dir;
    int status = -1;
    std::vector<Stamped> events, sounds;
    std::string tree;

    ScriptRun(const std::string& language, int count, const std::string& keepAs) {
        const Catalogue c = shippedCatalogue(language);
        const auto script = dir.path() / "play.txt";
        const auto treeFile = dir.path() / "tree.txt";
        std::ofstream(script) << playScript(c, language, count, treeFile.string());
        // A copy next to the binaries, to run by hand:
        // kellaby-dev --headless --locale <code> --script scripts/<name>.txt
        const auto kept = std::filesystem::path(KELLABY_BIN_DIR) / "scripts";
        std::error_code ec;
        std::filesystem::create_directories(kept, ec);
        std::ofstream(kept / (keepAs + ".txt")) << playScript(c, language, count, "tree.txt");
        const auto bin = std::filesystem::path(KELLABY_BIN_DIR) / "kellaby-dev";
        const std::string cmd = "'" + bin.string() + "' --headless --locale " + language +
                                " --data-dir '" + (dir.path() / "data").string() + "' --script '" +
                                script.string() + "' --events-out '" +
                                (dir.path() / "events.txt").string() + "' --sounds-out '" +
                                (dir.path() / "sounds.txt").string() + "' > '" +
                                (dir.path() / "log.txt").string() + "' 2>&1";
        status = std::system(cmd.c_str());
        events = readStamped(dir.path() / "events.txt");
        sounds = readStamped(dir.path() / "sounds.txt");
        tree = readAll(treeFile);
    }
};

TEST(ScriptedPlay, FirstThreePuzzlesEndToEndThroughTheBinary) {
    ScriptRun run("en", 3, "first_three_en");
    ASSERT_EQ(run.status, 0) << readAll(run.dir.path() / "log.txt");

    const auto built = timesOf(run.events, "game_newQuestion_arcade");
    const auto won = timesOf(run.events, "game_wonWord");
    ASSERT_EQ(built.size(), 4u);  // three solved and the fourth on screen
    ASSERT_EQ(won.size(), 3u);
    EXPECT_TRUE(timesOf(run.events, "game_wrongWord").empty());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LT(built[i], won[i]);
        EXPECT_LT(won[i], built[i + 1]);
    }

    // Each win sounds at once and plays the win tune a second later.
    const auto correct = timesOf(run.sounds, "correct_word");
    const auto tune = timesOf(run.sounds, "win_screen");
    ASSERT_EQ(correct.size(), 3u);
    ASSERT_EQ(tune.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(correct[i], won[i]);
        EXPECT_NEAR(tune[i] - correct[i], 1000, 17);
    }
    size_t letters = 0;
    const Catalogue c = shippedCatalogue("en");
    for (int n = 1; n <= 3; ++n)
        letters +=
            lettersOfAnswer(splitCharacters(c.lookup("arcade", n, "en")->record->word)).size();
    EXPECT_EQ(timesOf(run.sounds, "tile_pressed").size(), letters);

    // Puzzle 4 is on screen and the bar says so.
    EXPECT_NE(run.tree.find("name=\"questionscreen\""), std::string::npos);
    EXPECT_NE(run.tree.find("name=\"rankbar.objectno\" text=\"4\""), std::string::npos);
}

// A whole category in a language with accents and pre-filled punctuation, typed as text.
TEST(ScriptedPlay, WholeCategoryInFrenchReachesTheCompletedPanel) {
    const int total = shippedCatalogue("fr").categoryLength("arcade");
    ASSERT_EQ(total, 199);
    ScriptRun run("fr", total, "whole_category_fr");
    ASSERT_EQ(run.status, 0) << readAll(run.dir.path() / "log.txt");
    EXPECT_EQ(timesOf(run.events, "game_wonWord").size(), 199u);
    EXPECT_TRUE(timesOf(run.events, "game_wrongWord").empty());
    EXPECT_EQ(timesOf(run.events, "game_completedGategory_arcade").size(), 1u);
    EXPECT_EQ(timesOf(run.sounds, "final_screen").size(), 1u);
    EXPECT_NE(run.tree.find("name=\"completedpanel\""), std::string::npos);
    // Every puzzle solved: the bar still names the last one, never one past the end.
    EXPECT_NE(run.tree.find("name=\"rankbar.objectno\" text=\"199\""), std::string::npos);
}

}  // namespace
}  // namespace kb::test
