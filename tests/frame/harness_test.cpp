#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "helpers/headless_game.h"
#include "helpers/tiny_content.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

struct BinaryRun {
    int status = -1;
    std::string output;  // stdout and stderr
};

// Runs a built binary with arguments (a shell line) and the script on standard input.
BinaryRun runBinary(const std::string& binary, const std::string& args, const std::string& script,
                    const std::filesystem::path& dir) {
    std::filesystem::path scriptFile = dir / "script.txt";
    std::ofstream(scriptFile) << script;
    std::string cmd = std::string(KELLABY_BIN_DIR) + "/" + binary + " " + args + " --data-dir '" +
                      (dir / "data").string() + "' < '" + scriptFile.string() + "' 2>&1";
    BinaryRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

std::string readAll(const std::filesystem::path& p) {
    return readWholeFile(p).value_or("");
}

TEST(Harness, BadLinesStopTheScriptWithTheirLineNumber) {
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"wait 10\n# a comment\nfly 1 2\n", "script line 3: unknown command 'fly'"},
        {"tap 10\n", "script line 1: tap takes 2 argument(s)"},
        {"wait soon\n", "script line 1: not a number: soon"},
        {"\n\nalert 1\n", "script line 3: no native alert is open"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        BinaryRun r = runBinary("kellaby-dev", "--headless --script -", c.script, dir.path());
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(Harness, ScreenshotShowsTheBackgroundUnderTheSplashAndTheTreeListsThem) {
    test::TempDir dir;
    std::string shot = (dir.path() / "start.png").string();
    std::string tree = (dir.path() / "start.txt").string();
    BinaryRun r = runBinary(
        "kellaby", "--headless --script -",
        "wait 50\nscreenshot " + shot + "\ntree " + tree + "\nquit\nwait oops\n", dir.path());
    ASSERT_EQ(r.status, 0) << r.output;  // quit ends the script before the bad line
    SDL_Surface* s = IMG_Load(shot.c_str());
    ASSERT_TRUE(s) << "no screenshot";
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 1136);
    SDL_FreeSurface(s);
    std::string t = readAll(tree);
    EXPECT_NE(t.find("image name=\"background\" file=\"images/bgr.png\" bounds=0 0 320 568"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("group name=\"launchsplash\""), std::string::npos);
    EXPECT_NE(t.find("file=\"Default-568h@2x.png\""), std::string::npos);
    EXPECT_EQ(t.find("TEST VERSION"), std::string::npos);  // the release build has no test label
}

TEST(Harness, MirrorsEventsSoundsAndLinksWithVirtualTimes) {
    test::TempDir dir;
    auto events = dir.path() / "events.tsv", sounds = dir.path() / "sounds.tsv",
         urls = dir.path() / "urls.txt";
    BinaryRun r =
        runBinary("kellaby-dev",
                  "--headless --script - --events-out '" + events.string() + "' --sounds-out '" +
                      sounds.string() + "' --urls-out '" + urls.string() + "'",
                  "wait 1000\ntap 160 100\nwait 1000\n", dir.path());
    ASSERT_EQ(r.status, 0) << r.output;
    // The start sound of a device launch, 100 ms in.
    EXPECT_NE(readAll(sounds).find("100\tcorrect_screen\n"), std::string::npos) << readAll(sounds);
    std::string ev = readAll(events);
    EXPECT_FALSE(ev.empty());
    for (std::istringstream lines(ev); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        if (line.empty()) continue;
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_NO_THROW(std::stol(line.substr(0, tab))) << line;
        EXPECT_NE(line.find('_', tab), std::string::npos)
            << "events are named category_action: " << line;
    }
    EXPECT_TRUE(std::filesystem::exists(urls));
}

// The release build logs nothing, so a start-up error must reach the driver on its own.
TEST(Harness, DamagedContentIsAStartUpErrorWithAMessageAndExitStatus) {
    test::TempDir dir;
    const std::string words = test::tinyContent()["words_da.json"];
    test::writeAssetFolder(dir.path() / "assets",
                           test::withChange("words_da.json", words.substr(0, 10)));
    for (const char* binary : {"kellaby", "kellaby-dev"}) {
        BinaryRun r = runBinary(
            binary, "--headless --script - --assets '" + (dir.path() / "assets").string() + "'",
            "wait 1000\ntap 160 100\n", dir.path());
        EXPECT_EQ(r.status, 1) << binary << ": " << r.output;
        EXPECT_NE(r.output.find("Kellaby cannot start"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("content/words_da.json is damaged"), std::string::npos) << r.output;
    }
}

TEST(Harness, HelpListsEveryOptionAndCommand) {
    test::TempDir dir;
    BinaryRun r = runBinary("kellaby-dev", "--help", "", dir.path());
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--headless",      "--script",     "--data-dir", "--device",
                             "--os-version",    "--locale",     "--clock",    "--settings",
                             "--events-out",    "--sounds-out", "--urls-out", "--bench",
                             "--tool",          "wait MS",      "tap X Y",    "drag",
                             "key NAME",        "text STRING",  "suspend",    "alert N",
                             "screenshot FILE", "tree FILE",    "quit"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
    BinaryRun bad = runBinary("kellaby", "--no-such-option", "", dir.path());
    EXPECT_EQ(bad.status, 2);
    BinaryRun tool = runBinary("kellaby", "--tool releaseCheck", "", dir.path());
    EXPECT_EQ(tool.status, 2) << "the release build has no content tools";
}

}  // namespace
}  // namespace kb
