/*
 * Drives the built game from outside: runBinary writes a script to a file, starts a binary through
 * the shell with that file as standard input, and hands back the exit status and the combined
 * output. The tests compare these, and the files a run leaves, with what the harness promises.
 * Status 0 means the script ran to its end or to quit, 1 that the game could not start, 2 that a
 * script line, an option or an output failed. The out-of-range test instead calls runScript inside
 * this process on a HeadlessGame, because it needs an alert open beforehand.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "helpers/headless_game.h"
#include "helpers/run_binary.h"
#include "helpers/tiny_content.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

struct BinaryRun {
    // Stays -1 when the shell could not be started or did not exit normally. No real exit status
    // has that value, so a check for 0, 1 or 2 then fails.
    int status = -1;
    std::string output;  // stdout and stderr
};

// Runs a built binary with arguments (a shell line) and the script on standard input.
BinaryRun runBinary(const std::string& binary, const std::string& args, const std::string& script,
                    const std::filesystem::path& dir) {
    std::filesystem::path scriptFile = dir / "script.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it for reading.
    std::ofstream(scriptFile) << script;
    // The paths added here are quoted, while args goes in bare so that the shell splits it into
    // words; callers quote their own paths. With "--help" the line ends in: --help --data-dir
    // 'DIR/data' < 'DIR/script.txt' 2>&1.
    std::string cmd = std::string(KELLABY_BIN_DIR) + "/" + binary + " " + args + " --data-dir '" +
                      (dir / "data").string() + "' < '" + scriptFile.string() + "' 2>&1";
    BinaryRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    // The pipe is read to its end before pclose, since a child with more output than the pipe
    // holds would block until somebody reads it.
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int rc = pclose(p);
    // pclose returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512, and
    // WEXITSTATUS turns it back into 2.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

// A file that cannot be read gives an empty string, so a search for expected text fails its check
// instead of throwing.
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
        // The output mixes both streams and may hold other text, so the message is searched for,
        // not compared whole.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// The shot is taken 50 ms in, while the launch splash is still up. The picture is 640 by 1136
// pixels, twice the 320 by 568 units in which the tree gives the background's bounds.
TEST(Harness, ScreenshotShowsTheBackgroundUnderTheSplashAndTheTreeListsThem) {
    test::TempDir dir;
    std::string shot = (dir.path() / "start.png").string();
    std::string tree = (dir.path() / "start.txt").string();
    BinaryRun r = runBinary(
        "kellaby", "--headless --script -",
        "wait 50\nscreenshot " + shot + "\ntree " + tree + "\nquit\nwait oops\n", dir.path());
    ASSERT_EQ(r.status, 0) << r.output;  // quit ends the script before the bad line
    SDL_Surface* s = IMG_Load(shot.c_str());
    // Stops the test here, because the size checks below read through the pointer.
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
    // An empty tree would pass this check too; the searches above, which must find something, rule
    // that out.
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
    // The text ends in a newline, so the last getline yields an empty line, which is skipped and
    // not taken for a malformed event.
    for (std::istringstream lines(ev); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        if (line.empty()) continue;
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // stol throws when the text before the first tab does not start with a number, so this
        // checks that a time leads the line.
        EXPECT_NO_THROW(std::stol(line.substr(0, tab))) << line;
        // The search starts at the tab, so an underscore counts only in the part after the time.
        EXPECT_NE(line.find('_', tab), std::string::npos)
            << "events are named category_action: " << line;
    }
    // Existence is enough here: the file must be there whether or not the session opened a link.
    EXPECT_TRUE(std::filesystem::exists(urls));
}

// The release build logs nothing, so a start-up error must reach the driver on its own.
TEST(Harness, DamagedContentIsAStartUpErrorWithAMessageAndExitStatus) {
    test::TempDir dir;
    const std::string words = test::tinyContent()["words_da.json"];
    // The Danish word list is cut to its first 10 characters, while the rest of the asset folder
    // keeps the tiny content. The start must fail on that file and name it.
    test::writeAssetFolder(dir.path() / "assets",
                           test::withChange("words_da.json", words.substr(0, 10)));
    for (const char* binary : {"kellaby", "kellaby-dev"}) {
        BinaryRun r = runBinary(
            binary, "--headless --script - --assets '" + (dir.path() / "assets").string() + "'",
            "wait 1000\ntap 160 100\n", dir.path());
        // Status 1 sets a failed start apart from the 2 of a bad script line.
        EXPECT_EQ(r.status, 1) << binary << ": " << r.output;
        EXPECT_NE(r.output.find("Kellaby cannot start"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("content/words_da.json is damaged"), std::string::npos) << r.output;
    }
}

// Numbers the harness cannot honour are bad lines, not hangs or overflows: a wait of 10^15 ms
// would step frames for ever, a button number of 10^300 does not fit an int.
TEST(Harness, OutOfRangeNumbersAreBadLines) {
    // One game serves all the cases. The alert has to be open first, or the "alert" lines would
    // fail for want of an alert and not for their number.
    test::HeadlessGame g;
    AlertRequest alert;
    alert.title = "a";
    alert.buttons = {"one", "two"};
    g.game().services.alerts->showAlert(alert);
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {"wait 1e15", "a time in ms must be from 0 to 1e+07, not 1e15"},
        {"wait 10000001", "a time in ms must be from 0 to 1e+07, not 10000001"},
        {"wait -1", "a time in ms must be from 0 to 1e+07, not -1"},
        {"wait 1e999", "not a number: 1e999"},
        {"wait nan", "not a number: nan"},
        {"drag 0 0 10 10 1e12", "a time in ms must be from 0 to 1e+07, not 1e12"},
        {"drag 0 0 1e300 10 100", "a coordinate must be from -100000 to 100000, not 1e300"},
        {"tap 5 -1e300", "a coordinate must be from -100000 to 100000, not -1e300"},
        {"press 1e6 5", "a coordinate must be from -100000 to 100000, not 1e6"},
        {"alert 1e300", "the open alert has no button 1e300"},
        {"alert -1e300", "the open alert has no button -1e300"},
        {"alert 1.5", "the open alert has no button 1.5"},
        {"alert 3", "the open alert has no button 3"},
        {"net wait 1e8", "a time in ms must be from 0 to 1e+07, not 1e8"},
        {"net wait", "net takes 2 argument(s)"},
        {"net later", "net takes settle or wait MS, not 'later'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The harmless first line puts the line under test at number 2, which the expected message
        // relies on.
        std::istringstream in("wait 0\n" + c.line + "\n");
        ::testing::internal::CaptureStderr();
        const int status = runScript(g.game(), in);
        // Ends the capture begun above; it has to happen in every round before the next capture
        // can start.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find("script line 2: " + c.message), std::string::npos) << err;
    }
    // Values on the edge are accepted: both coordinate limits, and button 2 of two, as buttons
    // count from 1. The alert must still be open here, so none of the refused lines may have
    // closed it.
    std::istringstream fine("wait 10000\ndrag 0 0 -100000 100000 10\nalert 2\n");
    EXPECT_EQ(runScript(g.game(), fine), 0);
    EXPECT_TRUE(g.game().services.alerts->openAlerts().empty());
}

// Outputs cut short must fail the run: a full disk (/dev/full), a file-size limit (with its
// signal ignored, as many drivers leave it), a directory in the file's place.
TEST(Harness, OutputThatDoesNotReachItsFileFailsTheRun) {
    struct Case {
        const char* what;
        std::string line;  // FILE stands for the output path
        // The value "DIR" is a marker for the test directory itself, swapped in by the loop below.
        std::string file;  // empty: a path in the test directory
        std::string prefix;
        std::string message;
    };
    // An ignored signal stays ignored in the programs a shell starts, so a write past the limit
    // returns an error to the game where the signal would have killed it.
    const std::string limit = "trap '' XFSZ; ulimit -f 1;";
    const std::vector<Case> cases = {
        {"screenshot on a full disk", "screenshot FILE", "/dev/full", "", "cannot write /dev/full"},
        {"tree on a full disk", "tree FILE", "/dev/full", "", "cannot write /dev/full"},
        {"screenshot over the size limit", "screenshot FILE", "", limit, "cannot write"},
        {"tree over the size limit", "wait 700\ntree FILE", "", limit, "cannot write"},
        {"screenshot onto a directory", "screenshot FILE", "DIR", "", "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::string file = c.file.empty() ? (dir.path() / "out").string() : c.file;
        if (file == "DIR") file = dir.path().string();
        std::string line = c.line;
        // Replaces the first FILE only, so a case's line must contain the word: "wait 700\ntree
        // FILE" becomes "wait 700\ntree DIR/out". Without it, find returns npos and replace
        // throws.
        line.replace(line.find("FILE"), 4, file);
        // A valid line follows the output command, so the failure has to show in the status even
        // when the script has more to do.
        const auto r = test::runBinary(
            "kellaby", "--headless --script - --data-dir '" + (dir.path() / "data").string() + "'",
            line + "\nwait 10\n", dir.path(), c.prefix);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // The mirrors are outputs too.
    test::TempDir dir;
    // /dev/full opens without error and refuses only the writing, so the failure must be noticed
    // when events are written or flushed. The script itself is valid, which leaves the mirror as
    // the cause of status 2.
    const auto r = test::runBinary("kellaby",
                                   "--headless --script - --events-out /dev/full --data-dir '" +
                                       (dir.path() / "data").string() + "'",
                                   "wait 1000\ntap 160 100\nwait 500\n", dir.path());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("cannot write /dev/full"), std::string::npos) << r.output;
}

TEST(Harness, CommandLineRefusesWhatItCannotRun) {
    test::TempDir dir;
    const std::string data = " --data-dir '" + (dir.path() / "data").string() + "'";
    struct Case {
        std::string args;
        std::string message;
    };
    // The clock cases cover a number above the range, one below it and one with trailing
    // characters; the frame count is larger than its stated limit.
    const std::vector<Case> cases = {
        {"--headless --script '" + dir.path().string() + "'", "it is a directory"},
        {"--headless --script - --clock 9223372036854775807",
         "--clock needs a whole number from 0 to 253402300799"},
        {"--headless --script - --clock -1", "--clock needs a whole number from 0"},
        {"--headless --script - --clock 12x", "--clock needs a whole number"},
        {"--bench --frames 99999999999", "--frames needs a whole number from 0 to 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = test::runBinary("kellaby", c.args + data, "wait 2000\n", dir.path());
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // The upper limit belongs to the range: the very number named in the error message must run.
    const auto latest = test::runBinary(
        "kellaby", "--headless --script - --clock 253402300799" + data, "wait 2000\n", dir.path());
    EXPECT_EQ(latest.status, 0) << latest.output;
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
                             "screenshot FILE", "tree FILE",    "state FILE", "quit"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
    // An unknown option, and a tool the build does not have, end with the same status 2 as a bad
    // script line.
    BinaryRun bad = runBinary("kellaby", "--no-such-option", "", dir.path());
    EXPECT_EQ(bad.status, 2);
    BinaryRun tool = runBinary("kellaby", "--tool releaseCheck", "", dir.path());
    EXPECT_EQ(tool.status, 2) << "the release build has no content tools";
}

}  // namespace
}  // namespace kb
