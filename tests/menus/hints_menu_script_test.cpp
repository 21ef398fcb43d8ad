/*
 * Runs the built kellaby-dev program as a separate process and judges it from outside. One test
 * plays a long script in a fresh directory, then reads back what the run left there: the log, the
 * event list, the numbered display-list dumps and the state file. The other feeds one-line scripts
 * about the video service and compares exit status and message. The files are read only after the
 * process has ended, so a failed run has to stop the first test before it looks at them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "helpers/headless_game.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"

namespace kb::test {
namespace {

// A file that cannot be read comes back as empty text, so a dump the run never wrote shows up as a
// failed search or count and not as an exception.
std::string readAll(const std::filesystem::path& p) {
    return readWholeFile(p).value_or("");
}

// The bonus buttons of a display-list dump and their alpha, in list order.
std::vector<std::pair<std::string, std::string>> buttonsIn(const std::string& tree) {
    std::vector<std::pair<std::string, std::string>> out;
    // The [^\n]* keeps a match within one line, so a name is paired with an alpha of its own node.
    // A line holding name="bonusbutton_twitter" and later alpha=0.40 yields the pair twitter and
    // 0.40, both kept as text.
    const std::regex line(R"re(name="bonusbutton_([a-z0-9]+)"[^\n]*alpha=([0-9.]+))re");
    for (auto it = std::sregex_iterator(tree.begin(), tree.end(), line);
         it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[1], (*it)[2]);
    return out;
}

// The shipped script: from a fresh install, the hints menu from each of its six sources, every
// local bonus action earned once through the scripted social network and composers.
TEST(HintsMenuScript, EverySourceOpensTheMenuAndEveryActionPaysOnce) {
    TempDir dir;
    const auto script = std::filesystem::path(KELLABY_SOURCE_DIR) /
                        "tests/menus/scripts/hints_menu_every_source.txt";
    const auto bin = std::filesystem::path(KELLABY_BIN_DIR) / "kellaby-dev";
    // The cd matters: data, events.txt, log.txt and the files read below are relative names and
    // must land in the temporary directory.
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + bin.string() +
                            "' --headless --data-dir data --script '" + script.string() +
                            "' --events-out events.txt > log.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir.path() / "log.txt");
    const std::string log = readAll(dir.path() / "log.txt");
    const std::string events = readAll(dir.path() / "events.txt");

    for (const char* source : {"bombhint", "revealhint", "gamescreen_shop", "gamescreen_free",
                               "mainmenubutton", "menubar"})
        EXPECT_NE(log.find(std::string("showCoinsAlert ") + source), std::string::npos) << source;

    // Earned in this order; each opening shows the ones earned before it dimmed.
    const std::vector<std::string> earned = {"instagramfollow", "fblike",   "newsletter",
                                             "twitter",         "facebook", "fbinvite"};
    // Top to bottom on screen, which differs from the order of earning: instagramfollow is earned
    // first but stands fifth.
    const std::vector<std::string> order = {"fbinvite", "facebook",        "newsletter",
                                            "twitter",  "instagramfollow", "fblike"};
    for (size_t open = 1; open <= 6; ++open) {
        SCOPED_TRACE("opening " + std::to_string(open));
        const auto buttons =
            buttonsIn(readAll(dir.path() / ("open_" + std::to_string(open) + ".txt")));
        ASSERT_EQ(buttons.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(buttons[i].first, order[i]);
            // Searches the first open - 1 entries of earned. At opening 3 these are
            // instagramfollow and fblike, so those two must read 0.40 and the other four 1.00; at
            // opening 1 the range is empty and nothing is dimmed.
            const bool done =
                std::find(earned.begin(), earned.begin() + static_cast<long>(open - 1), order[i]) !=
                earned.begin() + static_cast<long>(open - 1);
            EXPECT_EQ(buttons[i].second, done ? "0.40" : "1.00") << order[i];
        }
    }
    // All six done: the seventh opening has no bonus group.
    const std::string last = readAll(dir.path() / "open_7.txt");
    EXPECT_NE(last.find("name=\"hintsmenu\""), std::string::npos);
    EXPECT_EQ(last.find("hintsmenu.bonus"), std::string::npos);

    for (const auto& action : earned) {
        // The tab and the newline pin the end of the event line. Without the newline, twitter
        // would also match an event for twitterfollow.
        const std::regex started("\tbonushints_" + action + "\n");
        const std::regex paid("\tbonushints_unlocked_" + action + "\n");
        auto count = [&](const std::regex& r) {
            return std::distance(std::sregex_iterator(events.begin(), events.end(), r),
                                 std::sregex_iterator());
        };
        EXPECT_EQ(count(started), 1) << action;
        EXPECT_EQ(count(paid), 1) << action;
    }
    // 3 at the start, 4 spent on the third puzzle, 1 + 2 + 1 + 1 + 1 + 2 earned.
    EXPECT_NE(readAll(dir.path() / "state.txt").find("\nreveals=7\n"), std::string::npos)
        << readAll(dir.path() / "state.txt");
}

// The event name is checked before the state: paused is reported as unknown although no video is
// playing either. Making a video ready needs no playing one, while ending it or breaking it off
// does.
TEST(HintsMenuScript, VideoCommandsNeedAPlayingVideo) {
    TempDir dir;
    struct Case {
        std::string line;
        int status;
        std::string message;
    } cases[] = {
        {"video ready", 0, ""},
        {"video ended", 2, "script line 1: no video is playing"},
        {"video error", 2, "script line 1: no video is playing"},
        {"video paused", 2, "script line 1: unknown video event 'paused'"},
        {"video", 2, "script line 1: video takes 1 argument(s)"},
    };
    for (const auto& c : cases) {
        BinaryRun r = runBinary(
            "kellaby-dev", "--headless --data-dir '" + (dir.path() / "d").string() + "' --script -",
            c.line + "\n", dir.path());
        EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.line << "\n" << r.output;
    }
}

}  // namespace
}  // namespace kb::test
