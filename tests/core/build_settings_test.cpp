/*
 * Checks how build settings are loaded, merged and refused, first by direct calls and then by
 * running the game itself. The loading tests change the environment of the test process through a
 * scoped helper, call loadBuildSettings and look at the token and the scrambling key that come
 * out. The merging tests hand JSON texts to mergeBuildSettings and compare both the settings and
 * the error text. The last two tests start a separate process, so they can judge it only by exit
 * status, signal, output and the files it leaves in the data directory.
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

#include "helpers/file_permissions.h"
#include "helpers/headless_game.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"
#include "storage/db_keys.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentFor {
  public:
    // A value of nullopt means "unset this variable", which differs from setting it to an empty
    // text. The change is process-wide, so the object must outlive the code that reads the
    // variables.
    explicit EnvironmentFor(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied before the change, because the pointer from getenv may no
            // longer hold it after setenv or unsetenv. Absence is saved as nullopt.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // A variable that did not exist before is removed again rather than left behind empty.
    ~EnvironmentFor() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Every place the token may be looked for, pointed at things that cannot be read: a loop of
// links, an entry below the loop, a directory without permissions, a directory as the file.
// Each means "no token", and the settings still load.
TEST(BuildSettings, TokenThatCannotBeReadMeansNoToken) {
    test::TempDir dir;
    const fs::path loop = dir.path() / "loop";
    // The link names itself as its target, so following it can never reach a file and the system
    // reports an error instead of "not found".
    fs::create_symlink(loop, loop);
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked / "kellaby");
    // The token has to be written before the chmod below, which takes away the right to enter the
    // directory. A real token lies there, so a loader that did get in would return "secret" and
    // fail the check for an empty token.
    writeFileAtomically(locked / "kellaby" / "fb-app-token", "secret");
    // create_directories makes the last part a directory too, so the token's path exists but
    // cannot be read as a file.
    fs::create_directories(dir.path() / "home" / ".config" / "kellaby" / "fb-app-token");
    ::chmod(locked.c_str(), 0);

    struct Case {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;
    };
    const std::vector<Case> cases = {
        {"HOME is a loop", {{"HOME", loop.string()}}},
        {"XDG_CONFIG_HOME is a loop", {{"XDG_CONFIG_HOME", loop.string()}}},
        {"the token file is a loop", {{"KELLABY_FB_APP_TOKEN_FILE", loop.string()}}},
        {"the token file lies below a loop",
         {{"KELLABY_FB_APP_TOKEN_FILE", (loop / "kellaby" / "fb-app-token").string()}}},
        {"XDG_CONFIG_HOME cannot be entered", {{"XDG_CONFIG_HOME", locked.string()}}},
        {"HOME cannot be entered", {{"HOME", locked.string()}}},
        {"the token file is a directory", {{"HOME", (dir.path() / "home").string()}}},
    };
    test::FileModesApply modes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = c.env;
        // try_emplace leaves a variable the case has set and adds the others as unset. For "HOME
        // is a loop", HOME stays the loop and the other three are removed, so a token configured
        // on the developer's machine cannot reach the test.
        for (const char* name :
             {"KELLABY_FB_APP_TOKEN", "KELLABY_FB_APP_TOKEN_FILE", "XDG_CONFIG_HOME", "HOME"})
            env.try_emplace(name, std::nullopt);
        EnvironmentFor scoped(env);
        std::string error;
        std::optional<BuildSettings> s;
        EXPECT_NO_THROW(s = loadBuildSettings(KELLABY_ASSETS_DIR, std::nullopt, error));
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->fbAppToken, "");
        // The scrambling key shows that the remaining settings are still usable when the token is
        // missing.
        EXPECT_EQ(s->get("storeScrambleKey"), std::string(kDefaultScrambleKey));
    }
}

TEST(BuildSettings, ReadableTokenFileGivesTheTrimmedToken) {
    test::TempDir dir;
    writeFileAtomically(dir.path() / "token", "  abc|123\n");
    // The direct token variable is unset so that the result can only come from the file. Two
    // leading spaces and the final newline go, while the bar inside the token stays: "  abc|123\n"
    // becomes "abc|123".
    EnvironmentFor env({{"KELLABY_FB_APP_TOKEN", std::nullopt},
                        {"KELLABY_FB_APP_TOKEN_FILE", (dir.path() / "token").string()}});
    std::string error;
    const auto s = loadBuildSettings(KELLABY_ASSETS_DIR, std::nullopt, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->fbAppToken, "abc|123");
}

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

// A refused text must leave the settings exactly as they were, and its error names the offending
// key and the JSON type found, or says that the text as a whole is unusable.
TEST(BuildSettings, OverrideThatIsNotAnObjectOfTextsIsRefused) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The two quote characters alone are valid JSON, an empty string, so they fail for not being
    // an object. The empty text and the object without its closing brace fail earlier, in parsing.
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
        // An entry set beforehand makes a partial merge visible: the null case names this same
        // key, and the other cases would show up as an added or lost entry.
        s.values["redirectHost"] = "kept";
        std::string error;
        EXPECT_FALSE(mergeBuildSettings(s, c.text, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.values, (std::map<std::string, std::string>{{"redirectHost", "kept"}}))
            << "a refused text changed the settings";
    }
    // The same kind of object with a text value is accepted, so the refusals above are not just a
    // merge that always fails.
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
        test::TempDir dir;
        const fs::path file = dir.path() / "settings.json";
        // An empty settingsFile creates nothing, yet the path is still passed to the game; that is
        // how the "cannot read" case comes about.
        if (!c.settingsFile.empty()) writeFileAtomically(file, c.settingsFile);
        // The environment case puts "env NAME=" in front of the command, which defines the
        // variable with an empty value. That must be refused as an empty key, not treated as if
        // the variable were absent.
        const auto r = test::runBinary("kellaby",
                                       "--headless --script - --settings '" + file.string() +
                                           "' --data-dir '" + (dir.path() / "data").string() + "'",
                                       "quit\n", dir.path(), c.env.empty() ? "" : "env " + c.env);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("build settings refused"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Exit status alone would not show whether the store was touched first, so the test also
        // looks for its directory on disk.
        EXPECT_FALSE(fs::exists(dir.path() / "data" / "snd")) << "the store was opened";
    }
}

// The whole-program counterpart of the token test: an unusable HOME must not stop the launch. The
// other three variables are removed with env -u so that the lookup has to go through HOME.
TEST(BuildSettings, GameStartsWhenHomeIsALoopOfLinks) {
    test::TempDir dir;
    const fs::path loop = dir.path() / "loop";
    fs::create_symlink(loop, loop);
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
