/*
 * Merges JSON texts into build settings and checks what is taken over, what is refused and with
 * which message. The in-process tests call mergeBuildSettings on a BuildSettings value and look at
 * its return value, its error text and the stored values. The others launch the kellaby binary
 * headless in a temporary directory, feed it a short script and judge it by exit status and
 * output. Some bad inputs appear at both levels, so a refusal is followed from the merge to what
 * the player sees.
 */
#include "core/build_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helpers/headless_game.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"
#include "storage/db_keys.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// The shipped file and the store agree on the scrambling key, so a player's store reads back
// whether or not the shipped file could be read.
TEST(BuildSettings, ShippedScramblingKeyIsTheBuiltInOne) {
    const auto text = readWholeFile(fs::path(KELLABY_ASSETS_DIR) / "build-settings.json");
    ASSERT_TRUE(text);
    BuildSettings s;
    std::string error;
    ASSERT_TRUE(mergeBuildSettings(s, *text, error)) << error;
    EXPECT_EQ(s.get("storeScrambleKey"), std::string(kDefaultScrambleKey));
}

TEST(BuildSettings, OverrideThatIsNotAnObjectOfTextsIsRefused) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The messages are compared whole. R"("") is a valid JSON text of no characters and fails as
    // "not a JSON object", while the plain "" is no JSON at all and fails in the parser.
    const std::vector<Case> cases = {
        {R"({"storeScrambleKey": 5})", "\"storeScrambleKey\" must be a text, not number"},
        {R"({"storeScrambleKey": ""})", "storeScrambleKey must not be empty"},
        {R"({"redirectHost": null})", "\"redirectHost\" must be a text, not null"},
        {R"({"fbAppId": ["1"]})", "\"fbAppId\" must be a text, not array"},
        {R"({"pushHost": true})", "\"pushHost\" must be a text, not boolean"},
        {R"("")", "not a JSON object"},
        {R"([])", "not a JSON object"},
        {"", "not valid JSON"},
        {R"({"redirectHost": "https://a.example")", "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BuildSettings s;
        // A value set beforehand shows that a refusal leaves the settings as they were: comparing
        // the whole map catches an overwritten entry as well as an added one.
        s.values["redirectHost"] = "kept";
        std::string error;
        EXPECT_FALSE(mergeBuildSettings(s, c.text, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.values, (std::map<std::string, std::string>{{"redirectHost", "kept"}}))
            << "a refused text changed the settings";
    }
    // The counterpart: a well-formed object is accepted, so the refusals above don't come from a
    // merge that turns everything down.
    BuildSettings s;
    std::string error;
    EXPECT_TRUE(mergeBuildSettings(s, R"({"redirectHost": "https://b.example"})", error));
    EXPECT_EQ(s.get("redirectHost"), "https://b.example");
}

// What the player sees: the game refuses to start with exit status 2 and says why, before it
// opens any store it could damage.
TEST(BuildSettings, GameWithBrokenSettingsDoesNotStart) {
    struct Case {
        const char* what;
        std::string settingsFile;  // written to settings.json when not empty
        std::string env;
        std::string message;
    };
    // Each message is only a fragment to be found in the output. The row without file text still
    // passes the path of settings.json, and the environment row has a valid empty object as its
    // file, so only the variable can cause its refusal.
    const std::vector<Case> cases = {
        {"a number as the key", R"({"storeScrambleKey": 5})", "",
         "\"storeScrambleKey\" must be a text, not number"},
        {"an empty key", R"({"storeScrambleKey": ""})", "", "must not be empty"},
        {"a text instead of an object", R"("")", "", "not a JSON object"},
        {"a file that is not there", "", "", "cannot read"},
        {"an empty key in the environment", R"({})", "KELLABY_SETTING_storeScrambleKey=",
         "KELLABY_SETTING_storeScrambleKey: storeScrambleKey must not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case keeps an earlier settings.json from satisfying the
        // missing-file row.
        test::TempDir dir;
        const fs::path file = dir.path() / "settings.json";
        if (!c.settingsFile.empty()) writeFileAtomically(file, c.settingsFile);
        const auto r = test::runBinary("kellaby",
                                       "--headless --script - --settings '" + file.string() +
                                           "' --data-dir '" + (dir.path() / "data").string() + "'",
                                       "quit\n", dir.path(), c.env.empty() ? "" : "env " + c.env);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("build settings refused"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir.path() / "data" / "snd")) << "the store was opened";
    }
}

TEST(BuildSettings, GameStartsWhenHomeIsALoopOfLinks) {
    test::TempDir dir;
    const fs::path loop = dir.path() / "loop";
    // The link points to itself, so resolving any path through it fails with an error other than
    // "not found".
    fs::create_symlink(loop, loop);
    // Unsetting the variables keeps the host's own configuration out of the run, and the data
    // directory lies outside the loop, so only HOME is unusable.
    const auto r = test::runBinary(
        "kellaby", "--headless --script - --data-dir '" + (dir.path() / "data").string() + "'",
        "wait 100\nquit\n", dir.path(),
        "env -u KELLABY_FB_APP_TOKEN -u KELLABY_FB_APP_TOKEN_FILE -u XDG_CONFIG_HOME HOME='" +
            loop.string() + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.signal, 0) << r.output;
}

}  // namespace
}  // namespace kb
