/*
 * Runs the content tool named by the first argument and turns the outcome into an exit status: 0
 * when it ran, 1 when a check whose result is read here found something, 2 for arguments or files
 * it cannot use. runContentTool tests the arguments before it calls the tool, and a bad call
 * prints the reason and the usage. checkRemote branches off before ContentTools is built and
 * writes its own report. On both paths reportWhere comes last, once the tool has done its work.
 */
#include "tools/tool_runner.h"

#include <charconv>
#include <iostream>

#include "content/catalogue.h"
#include "content/lang.h"
#include "core/game.h"
#include "platform/atomic_file.h"
#include "promo/remote_checks.h"
#include "tools/content_tools.h"

namespace kb {

namespace {

// The tool names here are kept by hand in step with the comparisons in runContentTool, so a new
// tool needs an entry in both. Adjacent literals join into one string, which is why each line
// carries its own line break.
const char* const kUsage =
    "content tools:\n"
    "  releaseCheck                 (exit status 1 when it finds a problem)\n"
    "  checkContent [LANG]          (LANG one of en de nl fr no da sv; en when absent)\n"
    "  checkImages | checkPictureSources | checkPictureSizes | checkPicturePairs |\n"
    "  checkRivalWords | scorePicturePairs | checkCredits | checkForDoubles | testTextKeys\n"
    "  getRandomLetters [COUNT] [LANG]   prints a pool (20 en letters when absent)\n"
    "  generateContentFile LANG\n"
    "  generateContentFileLang222 LANG [KEY WORD]...   (without pairs: the catalogue's keys\n"
    "                               and LANG's words)\n"
    "  generateCreditsFile\n"
    "  printToFile TEXT...\n"
    "  checkRemote FILE [KIND]      a remote document as the game reads it (KIND one of\n"
    "                               promotions alerts bonus carousel; else from FILE's name)\n";

// Returns the status so that callers can refuse and leave in one statement. Standard error keeps
// the message out of output that is piped on.
int bad(const std::string& why) {
    std::cerr << why << "\n" << kUsage;
    return 2;
}

// The match is exact and by case, so "EN" is not found where the list has "en".
bool shippedLanguage(const std::string& code) {
    for (const std::string& c : languageList())
        if (c == code) return true;
    return false;
}

// At most six characters are taken, so 999999 is the highest count and no value can overflow.
// from_chars stops at the first character that is no digit, and the test of end then refuses
// "20x"; "0" and "-5" parse but fail the last test. count may have changed even when the answer is
// false.
bool readCount(const std::string& text, int& count) {
    if (text.empty() || text.size() > 6) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() && count >= 1;
}

// Names the report file on standard output, unless the report went there itself.
void reportWhere(const Game& game) {
    const std::filesystem::path file = debugFilePath(game);
    if (!file.empty()) std::cout << file.string() << "\n";
}

}  // namespace

// Prints every field of the document at `path` that the game would ignore or refuse. Exit
// status 0 for a clean document, 1 when anything was found, 2 for bad arguments.
int checkRemote(Game& game, const std::vector<std::string>& rest) {
    if (rest.empty() || rest.size() > 2) return bad("checkRemote needs a FILE and at most a KIND");
    const std::string& path = rest[0];
    // A given KIND takes the path's place in the look-up, so a file of any name can be checked.
    const auto kind = remoteDocumentKindFor(rest.size() > 1 ? rest[1] : path);
    if (!kind)
        return bad("checkRemote: cannot tell which document '" + path +
                   "' is; name it like the remote file (pios.txt, mc_android.txt, ...) or "
                   "give the KIND");
    const auto text = readWholeFile(path);
    if (!text) return bad("checkRemote: cannot read '" + path + "'");
    // The release build's game code and this build's (the test code).
    std::vector<std::string> codes{"g17"};
    // Added only when it differs, so the list does not hold the same code twice.
    if (game.options.tables().quorvelID != "g17") codes.push_back(game.options.tables().quorvelID);
    const RemoteCheck check = checkRemoteDocument(*text, *kind, codes);
    std::string report;
    for (const std::string& line : check.lines) report += path + ": " + line + "\n";
    report += path + ": " + kind->kind + " document, " + (check.usable ? "usable" : "refused") +
              ", " + std::to_string(check.lines.size()) +
              (check.lines.size() == 1 ? " finding" : " findings");
    if (!printToFile(game, report)) return bad("checkRemote: cannot write DEBUG.txt");
    reportWhere(game);
    // The status follows the findings alone: a usable document with one finding still gives 1.
    return check.lines.empty() ? 0 : 1;
}

int runContentTool(Game& game, const std::vector<std::string>& args) {
    if (args.empty()) return bad("no tool named");
    const std::string& tool = args[0];
    // begin() + 1 is valid because an empty args has already been refused.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (tool == "checkRemote") return checkRemote(game, rest);
    ContentTools tools(game);

    // Generators need the language's letter weights; checks need a shipped language.
    auto poolLanguage = [&](const std::string& code) { return bagSize(code) > 0; };

    // Stays 0 for tools whose result is not read here, such as checkImages and checkContent, so a
    // script cannot tell from the status whether they found anything.
    int status = 0;
    // This condition and the ifs inside must list the same names. One missing inside would be
    // accepted and do nothing; one missing here would be refused as unknown.
    if (tool == "releaseCheck" || tool == "checkImages" || tool == "checkPictureSources" ||
        tool == "checkPictureSizes" || tool == "checkPicturePairs" || tool == "checkRivalWords" ||
        tool == "scorePicturePairs" || tool == "checkCredits" || tool == "checkForDoubles" ||
        tool == "testTextKeys" || tool == "generateCreditsFile") {
        if (!rest.empty()) return bad(tool + " takes no arguments");
        // releaseCheck answers true when there is no problem, while the next two return a number
        // that is above 0 when there is one, hence the opposite tests.
        if (tool == "releaseCheck" && !tools.releaseCheck()) status = 1;
        if (tool == "checkPicturePairs" && tools.checkPicturePairs() > 0) status = 1;
        if (tool == "checkRivalWords" && tools.checkRivalWords() > 0) status = 1;
        if (tool == "scorePicturePairs") tools.scorePicturePairs();
        if (tool == "checkImages") tools.checkImages();
        if (tool == "checkPictureSources") tools.checkPictureSources();
        if (tool == "checkPictureSizes") tools.checkPictureSizes();
        if (tool == "checkCredits") tools.checkCredits();
        if (tool == "checkForDoubles") tools.checkForDoubles();
        if (tool == "testTextKeys") tools.testTextKeys();
        if (tool == "generateCreditsFile") tools.generateCreditsFile();
    } else if (tool == "checkContent") {
        if (rest.size() > 1) return bad("checkContent takes one language at most");
        const std::string code = rest.empty() ? "en" : rest[0];
        if (!shippedLanguage(code))
            return bad("checkContent: no catalogue language '" + code + "'");
        tools.checkContent(code);
    } else if (tool == "getRandomLetters") {
        if (rest.size() > 2) return bad("getRandomLetters takes a count and a language at most");
        int count = 20;
        // count keeps its 20 when no argument is given. A language can only follow a count, as in
        // "getRandomLetters 20 de".
        if (!rest.empty() && !readCount(rest[0], count))
            return bad("getRandomLetters: the count must be a whole number from 1, not '" +
                       rest[0] + "'");
        const std::string code = rest.size() > 1 ? rest[1] : "en";
        if (!poolLanguage(code))
            return bad("getRandomLetters: no letter weights for '" + code + "'");
        std::cout << tools.getRandomLetters(count, code) << "\n";
    } else if (tool == "generateContentFile") {
        if (rest.size() != 1) return bad("generateContentFile needs one language");
        if (!poolLanguage(rest[0]))
            return bad("generateContentFile: no letter weights for '" + rest[0] + "'");
        tools.generateContentFile(rest[0]);
    } else if (tool == "generateContentFileLang222") {
        // An odd number of arguments is a language plus whole pairs: 1 is the language alone and 3
        // adds one pair, while 2 or 4 would leave a KEY without its WORD.
        if (rest.empty() || rest.size() % 2 != 1)
            return bad("generateContentFileLang222 needs a language and whole KEY WORD pairs");
        const std::string& code = rest[0];
        if (!poolLanguage(code))
            return bad("generateContentFileLang222: no letter weights for '" + code + "'");
        // Parallel lists: words[i] belongs to keys[i], so a push to one needs a push to the other.
        // That is why a key without a word in this language gets an empty one instead of being
        // skipped.
        std::vector<std::string> keys, words;
        if (rest.size() == 1) {
            // The catalogue's own keys with this language's answers (empty where it has none).
            for (const std::string& category : game.options.tables().categories) {
                // Positions run from 1 up to and including the category's length. Without a
                // catalogue the body does not run and both lists stay empty.
                for (int p = 1; game.catalogue && p <= game.catalogue->categoryLength(category);
                     ++p) {
                    const auto found = game.catalogue->lookup(category, p, code);
                    keys.push_back(found->key);
                    words.push_back(found->record ? found->record->word : std::string());
                }
            }
        } else {
            // Starts behind the language and steps by pairs: for "de k1 w1 k2 w2" i takes 1 and 3.
            for (std::size_t i = 1; i + 1 < rest.size(); i += 2) {
                keys.push_back(rest[i]);
                words.push_back(rest[i + 1]);
            }
        }
        tools.generateContentFileLang222(code, keys, words);
    } else if (tool == "printToFile") {
        std::string text;
        // Arguments are joined by one space each, so wider spacing survives only inside a quoted
        // argument. No arguments give an empty text.
        for (std::size_t i = 0; i < rest.size(); ++i) text += (i ? " " : "") + rest[i];
        if (!printToFile(game, text)) return bad("printToFile: cannot write DEBUG.txt");
    } else {
        return bad("unknown tool '" + tool + "'");
    }
    // Reached only by a tool that ran to its end; the refusals above return earlier and name no
    // report file.
    reportWhere(game);
    return status;
}

}  // namespace kb
