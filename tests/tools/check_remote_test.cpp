/*
 * Runs the remote-document checker over shipped samples, file names and deliberately faulty
 * documents, then drives the command-line tool that wraps it. The in-process tests go from a file
 * name to its kind through kindOf, pass the text and that kind to checkRemoteDocument, and read
 * back a usable flag and a list of finding lines. The last test runs the real binary in a
 * temporary folder, where exit status, printed text and files left behind are the only evidence. A
 * finding and a refusal are separate results: a document can have findings and still be usable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/headless_game.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"
#include "promo/remote_checks.h"

namespace kb {
namespace {

// The same two codes go into each in-process check. The row with an activated map uses both as
// keys and expects a finding for g17, whose value is the text "false".
const std::vector<std::string> kCodes{"g17", "g99"};

// An unknown name records a failure without stopping the test, because a helper that returns a
// value cannot use ASSERT. The default kind then stands in, so the caller carries on with a kind
// that matches nothing intended.
RemoteDocumentKind kindOf(const std::string& name) {
    auto kind = remoteDocumentKindFor(name);
    EXPECT_TRUE(kind.has_value()) << name;
    return kind.value_or(RemoteDocumentKind{});
}

// A substring match, so a fault row needs to hold only the telling part of a line. Which line
// matches, and how many others there are, does not matter.
bool mentions(const RemoteCheck& check, const std::string& text) {
    for (const std::string& line : check.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string joined(const RemoteCheck& check) {
    std::string all;
    for (const std::string& line : check.lines) all += line + "\n";
    return all;
}

// Both platform files of each kind must exist, be usable and give no finding at all, not even one
// that leaves the document usable.
TEST(CheckRemote, TheSampleDocumentsPass) {
    const std::filesystem::path dir = std::filesystem::path(KELLABY_SOURCE_DIR) / "samples/remote";
    int checked = 0;
    for (const RemoteDocumentKind& kind : remoteDocumentKinds()) {
        for (const std::string& file :
             {kind.instance->remoteFileIos, kind.instance->remoteFileAndroid}) {
            SCOPED_TRACE(file);
            const auto text = readWholeFile(dir / file);
            // Stops the test here, since the next step dereferences the optional.
            ASSERT_TRUE(text.has_value()) << "the samples lack " << file;
            const RemoteCheck check = checkRemoteDocument(*text, kindOf(file), kCodes);
            EXPECT_TRUE(check.usable);
            EXPECT_TRUE(check.lines.empty()) << joined(check);
            ++checked;
        }
    }
    // Four kinds with two files each. Without the count, an empty list of kinds would skip both
    // loops and pass.
    EXPECT_EQ(checked, 8);
}

TEST(CheckRemote, KindsComeFromTheRemoteOrCacheFileNameOrAreNamed) {
    // The lookups cover a bare remote file name, one behind a directory path, a cache file name
    // and the name of the kind itself. A name that is none of these gives no kind instead of a
    // default.
    EXPECT_EQ(kindOf("pios.txt").kind, "promotions");
    EXPECT_EQ(kindOf("/some/where/pa_android.txt").kind, "alerts");
    EXPECT_EQ(kindOf("bc.cfg").kind, "bonus");
    EXPECT_EQ(kindOf("carousel").kind, "carousel");
    EXPECT_FALSE(remoteDocumentKindFor("notes.txt").has_value());
}

// One row of the fault table: a file name that selects the kind, the document text, whether it
// must stay usable, and the finding expected. Other findings may occur beside it without failing
// the row.
struct Fault {
    const char* file;
    std::string document;
    bool usable;
    const char* finding;  // a piece of the line that names it
};

TEST(CheckRemote, EachFaultTheGameWouldIgnoreOrRefuseIsReported) {
    // Each JSON row is meant to reach one rule. The long document is 300 * 1024 = 307200 spaces
    // before a valid {}, so only its size can refuse it. The reveal values 0 and 1001 are both
    // reported, as are 2.5 and a number written as text. The list with 7 and an empty text appears
    // twice because each row checks one finding, entry 1 and then entry 2.
    const std::vector<Fault> faults = {
        {"pios.txt", "<html>500</html>", false, "not JSON"},
        {"pios.txt", "[1, 2]", false, "not a JSON object"},
        {"pios.txt", std::string(300 * 1024, ' ') + "{}", false, "longer than 262144 bytes"},
        {"pios.txt", std::string(40, '[') + std::string(40, ']'), false, "nested deeper"},
        {"pios.txt", R"({"promopairs":{}})", true, "date: is missing"},
        {"pa_ios.txt", R"({"date":20261224})", true, "acted on as new at every check"},
        {"xtra_ios.txt", R"({"date":5,"bonusActions":["rate"]})", false,
         "date: is not a text: the document is refused"},
        {"mc.txt", R"({"date":null,"order":["a"]})", false, "date: is not a text"},
        {"xtra_ios.txt", R"({"date":"d"})", false, "bonusActions: is missing or not a list"},
        {"xtra_ios.txt", R"({"bonusActions":"rate"})", false, "bonusActions: is a text"},
        {"xtra_ios.txt", R"({"bonusActions":["rate",7,""]})", true, "bonusActions[1]"},
        {"xtra_ios.txt", R"({"bonusActions":["rate",7,""]})", true, "bonusActions[2]"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActions_de":{"a":1}})", true,
         "bonusActions_de: is a map, not a list"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsValuesReveals":{"rate":0}})", true,
         "bonusActionsValuesReveals.rate: is 0"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsValuesReveals":{"rate":1001}})", true,
         "bonusActionsValuesReveals.rate: is 1001"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsValuesReveals":{"rate":2.5}})", true,
         "bonusActionsValuesReveals.rate: is 2.5"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsValuesReveals":{"rate":"3"}})", true,
         "bonusActionsValuesReveals.rate: is a text"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsColors":{"rate":[1,2]}})", true,
         "bonusActionsColors.rate: is not a list of three numbers"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsColors":{"rate":[1,"x",3]}})", true,
         "entry 1 is a text"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsColors":{"rate":[300,2,3]}})", true,
         "outside 0 to 255: clamped"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsText_en":{"url1":5}})", true,
         "bonusActionsText_en.url1: is not a text"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionsLinks_en":{"url1":"javascript:x"}})",
         true, "not an http or https address: refused"},
        {"xtra_ios.txt", R"({"bonusActions":[],"resetBonusActions":"facebook"})", true,
         "resetBonusActions: is a text, not a list"},
        {"xtra_ios.txt", R"({"bonusActions":[],"iconInfo":[1]})", true,
         "iconInfo: is neither a number nor a text"},
        {"xtra_ios.txt", R"({"bonusActions":[],"dontUpdateIconInfo":"true"})", true,
         "dontUpdateIconInfo: is a text, not a boolean"},
        {"xtra_ios.txt", R"({"bonusActions":[],"bonusActionz":[]})", true,
         "bonusActionz: is not a field"},
        {"mc.txt", R"({"order":["a"],"activated":{"g17":"false","g99":"true"}})", true,
         "activated.g17"},
        {"mc.txt", R"({"order":"a"})", false, "order: is missing or not a list"},
    };
    for (const Fault& f : faults) {
        // Cut to 80 characters, or a failure in the oversized row would print some 300 KB of
        // spaces.
        SCOPED_TRACE(std::string(f.file) + " " + f.document.substr(0, 80));
        const RemoteCheck check = checkRemoteDocument(f.document, kindOf(f.file), kCodes);
        EXPECT_EQ(check.usable, f.usable);
        EXPECT_TRUE(mentions(check, f.finding)) << joined(check);
    }
}

// A tool run is not a game: without --data-dir its report goes to standard output and nothing
// appears in the player's folders; with one, the report is DEBUG.txt there and nothing else.
TEST(CheckRemote, TheToolReportsWithoutStartingTheGameAndAnswersByExitStatus) {
    test::TempDir dir;
    const std::filesystem::path good = dir.path() / "xtra_ios.txt";
    const std::filesystem::path bad = dir.path() / "xtra_android.txt";
    const std::filesystem::path odd = dir.path() / "notes.txt";
    ASSERT_TRUE(writeFileAtomically(good, R"({"date":"d","bonusActions":["rate"]})"));
    ASSERT_TRUE(writeFileAtomically(bad, R"({"date":"d","bonusActions":"rate","iconInfo":null})"));
    ASSERT_TRUE(writeFileAtomically(odd, R"({"order":[]})"));
    // Created beforehand because is_empty throws for a path that does not exist. It also makes an
    // untouched home the same as an empty one.
    const std::filesystem::path home = dir.path() / "home";
    std::filesystem::create_directories(home);
    // The player's folders all live under this home; a tool must leave it empty.
    const std::string prefix = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy HOME='" +
                               home.string() + "' XDG_DATA_HOME= XDG_CACHE_HOME=";
    // Puts the environment settings in front of the command and runs it inside the temporary
    // folder. Callers wrap each path in single quotes so that the shell passes it as one argument.
    auto run = [&](const std::string& args) {
        return test::runBinary("kellaby-dev", "--tool checkRemote " + args, "", dir.path(), prefix);
    };

    const auto clean = run("'" + good.string() + "'");
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("bonus document, usable, 0 findings"), std::string::npos);

    // Status 1 means the document was read and found at fault. Being refused over bonusActions
    // does not end the check: the finding about iconInfo must be printed as well.
    const auto found = run("'" + bad.string() + "'");
    EXPECT_EQ(found.status, 1) << found.output;
    EXPECT_NE(found.output.find("bonusActions: is a text, not a list"), std::string::npos);
    EXPECT_NE(found.output.find("bonus document, refused"), std::string::npos);
    EXPECT_NE(found.output.find("iconInfo: is neither a number nor a text"), std::string::npos);

    // A file named otherwise needs its kind.
    EXPECT_EQ(run("'" + odd.string() + "'").status, 2);
    EXPECT_EQ(run("'" + odd.string() + "' carousel").status, 0);
    // Status 2 even though the kind is named: a file that cannot be read shares the status of an
    // unknown kind, apart from the 1 of a faulty document.
    EXPECT_EQ(run("'" + (dir.path() / "missing.txt").string() + "' bonus").status, 2);
    EXPECT_TRUE(std::filesystem::is_empty(home));

    // With a data directory the report is its DEBUG.txt, the only file the run leaves.
    const std::filesystem::path data = dir.path() / "data";
    // The data directory has not been created at this point, so the run has to make it before it
    // can write there.
    const auto toFile = run("'" + bad.string() + "' --data-dir '" + data.string() + "'");
    EXPECT_EQ(toFile.status, 1) << toFile.output;
    EXPECT_EQ(toFile.output.find("bonusActions: is a text"), std::string::npos) << toFile.output;
    // An absent file becomes an empty text, which then fails the searches below instead of
    // dereferencing nothing.
    const std::string report = readWholeFile(data / "DEBUG.txt").value_or("");
    EXPECT_NE(report.find("bonusActions: is a text, not a list"), std::string::npos) << report;
    EXPECT_NE(report.find("bonus document, refused, 4 findings\n"), std::string::npos) << report;
    // The recursive walk yields folders as well as files, so even an empty subfolder left in the
    // data directory would break the comparison.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"DEBUG.txt"});
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

}  // namespace
}  // namespace kb
