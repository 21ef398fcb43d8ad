/*
 * Exercises a key-value store that keeps "key=value" lines in a file named "s.cfg" inside the
 * directory given to init. Most tests prepare a fresh TestDir, call init, then read or set through
 * the bag and compare what it returns with what the file holds. A restart is played by starting
 * another bag on the same directory, so whatever it returns has come from the file. Two tests
 * leave the file out and check how a PropertyValue turns numbers into text and back.
 */
#include "storage/property_bag.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "storage/log_capture.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using testing::LogCapture;
using testing::TestDir;

// The file's lines in sorted order: the bag writes in no promised order.
std::vector<std::string> sortedLines(const std::filesystem::path& file) {
    // A missing file gives an empty list, just as an empty file does. getline drops the "\n" but
    // keeps a "\r", and it also returns a last line that has no line end.
    std::vector<std::string> lines;
    std::istringstream in(readWholeFile(file).value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Names the type as well as the value, so the bool true and the text "true" compare as different.
// The order matters: boolean() and text() are dereferenced only once the earlier tests have
// settled the type.
std::string describe(const std::optional<PropertyValue>& value) {
    if (!value) return "absent";
    if (value->isBool()) return *value->boolean() ? "bool true" : "bool false";
    if (value->isNumber()) return "number " + value->fileText();
    return "text \"" + *value->text() + "\"";
}

struct LoadCase {
    const char* file;
    std::vector<std::pair<std::string, std::string>> reads;  // key -> describe() of the read
    std::vector<std::string> rewritten;                      // sorted lines after start-up
};

// The value ends at a second "=", so "a=b=c" loads as "b". Spaces belong to the key and the value,
// and of two lines with the same key the later wins. A line with no "=" removes the key: "x=1",
// "x" leaves nothing, while a following "x=" brings it back as empty text. Digits stay text.
TEST(PropertyBag, LoadsLinesAndRewritesOnlyTheUsablePairs) {
    const std::vector<LoadCase> cases = {
        {"language=de\n", {{"language", "text \"de\""}}, {"language=de"}},
        {"sound=false\n", {{"sound", "bool false"}}, {"sound=false"}},
        {"sound=true", {{"sound", "bool true"}}, {"sound=true"}},
        {"sound=False\n", {{"sound", "text \"False\""}}, {"sound=False"}},
        {"a=b=c\n", {{"a", "text \"b\""}}, {"a=b"}},
        {"language = de\n",
         {{"language", "absent"}, {"language ", "text \" de\""}},
         {"language = de"}},
        {"k=1\nk=2\n", {{"k", "text \"2\""}}, {"k=2"}},
        {"key=1\nkey\n", {{"key", "absent"}}, {}},
        {"x=1\nx\nx=\n", {{"x", "text \"\""}}, {"x="}},
        {"x=1\nx\n", {{"x", "absent"}}, {}},
        {"a=1\n\n\nb=2\n", {{"a", "text \"1\""}, {"b", "text \"2\""}}, {"a=1", "b=2"}},
        {"crlf=1\r\n", {{"crlf", "text \"1\r\""}}, {"crlf=1\r"}},
        {"laststartpromo=1700000000\n",
         {{"laststartpromo", "text \"1700000000\""}},
         {"laststartpromo=1700000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "file: \"" << c.file << "\"");
        TestDir dir;
        ASSERT_TRUE(writeFileAtomically(dir / "s.cfg", c.file));
        PropertyBag bag;
        bag.init(dir.path());
        // Checked before any read, which shows that init itself has already written the cleaned-up
        // lines back.
        EXPECT_EQ(sortedLines(dir / "s.cfg"), c.rewritten);
        for (const auto& [key, expected] : c.reads) {
            // Reading never adds a key when there is no default.
            EXPECT_EQ(describe(bag.getProperty(key)), expected) << "key \"" << key << "\"";
        }
        EXPECT_EQ(sortedLines(dir / "s.cfg"), c.rewritten) << "reads changed the file";
    }
}

TEST(PropertyBag, InvalidUtf8IsKeptAndLogged) {
    TestDir dir;
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The good line after them shows that
    // loading carries on past the odd one.
    const std::string odd = "name=\xff\xfe ok\n";
    ASSERT_TRUE(writeFileAtomically(dir / "s.cfg", odd + "language=fr\n"));
    // The capture has to start before init, since loading is what logs the message.
    LogCapture log;
    PropertyBag bag;
    bag.init(dir.path());
    EXPECT_TRUE(log.contains("not valid UTF-8"));
    EXPECT_EQ(bag.getProperty("name")->text(), "\xff\xfe ok");
    EXPECT_EQ(bag.getProperty("language")->text(), "fr");
}

TEST(PropertyBag, DefaultOfAnAbsentKeyIsStoredAndSurvivesARestart) {
    TestDir dir;
    {
        PropertyBag bag;
        bag.init(dir.path());
        EXPECT_EQ(describe(bag.getProperty("sound", true)), "bool true");
        // The first read stored true, so a different default no longer counts.
        EXPECT_EQ(describe(bag.getProperty("sound", false)), "bool true") << "default overrode";
        // A string literal can convert to bool in C++, which would show up here as "bool true".
        EXPECT_EQ(describe(bag.getProperty("language", "nl")), "text \"nl\"");
    }
    EXPECT_EQ(sortedLines(dir / "s.cfg"), (std::vector<std::string>{"language=nl", "sound=true"}));
    PropertyBag again;
    again.init(dir.path());
    EXPECT_EQ(describe(again.getProperty("sound")), "bool true");
}

// The file keeps no types: a number set in this run comes back as text after a restart. Callers
// should therefore use wholeNumber(), which gives the same result for both forms, and not depend
// on isNumber().
TEST(PropertyBag, TimeStampsAreNumbersWithinTheRunAndDecimalTextAfterwards) {
    TestDir dir;
    const long long stamp = 1700000123;
    {
        PropertyBag bag;
        bag.init(dir.path());
        bag.setProperty("laststartpromo", stamp);
        EXPECT_TRUE(bag.getProperty("laststartpromo")->isNumber());
        EXPECT_EQ(bag.getProperty("laststartpromo")->wholeNumber(), stamp);
    }
    EXPECT_EQ(readWholeFile(dir / "s.cfg"), "laststartpromo=1700000123\n");
    PropertyBag again;
    again.init(dir.path());
    const auto read = again.getProperty("laststartpromo");
    ASSERT_TRUE(read && read->isText());
    EXPECT_EQ(read->wholeNumber(), stamp);
}

// The text is the shortest that still reads back as the same double, so a third needs sixteen
// digits and 0.1 just one. Very large and very small numbers take exponent form, which number()
// must accept as well. Negative zero loses its sign.
TEST(PropertyBag, NumbersAreWrittenInShortestDecimalForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {2.0, "2"},
        {-3.0, "-3"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012.0, "123456789012"},
        {1e21, "1e+21"},
        {2.5e-7, "2.5e-07"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(PropertyValue(number).fileText(), text) << number;
        // What is written reads back as the same number.
        EXPECT_EQ(PropertyValue(text).number(), number == 0 ? 0.0 : number) << text;
    }
}

// The whole text must be a number, with no spaces around it, and its value must be whole and fit
// in 64 bits. So "2.0" gives 2 and "1.5" gives nothing. The largest 64-bit value must come back
// exactly; a double would round it up by one.
TEST(PropertyBag, OnlyPlainDecimalTextReadsAsANumber) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"17", 17},
        {"-5", -5},
        {"0", 0},
        {"9223372036854775807", INT64_C(9223372036854775807)},
        {"1.5", std::nullopt},
        {"2.0", 2},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, whole] : cases) {
        EXPECT_EQ(PropertyValue(text).wholeNumber(), whole) << "\"" << text << "\"";
    }
    EXPECT_EQ(PropertyValue(true).wholeNumber(), std::nullopt);
    // 1e30 is whole but far above the 64-bit range, where a plain cast would be undefined
    // behaviour.
    EXPECT_EQ(PropertyValue(1e30).wholeNumber(), std::nullopt);
}

TEST(PropertyBag, SettingNoValueRemovesTheKeyFromTheFile) {
    TestDir dir;
    PropertyBag bag;
    bag.init(dir.path());
    bag.setProperty("language", "da");
    bag.setProperty("sound", false);
    // Unlike removeProperty, this saves at once: the file loses the line with no further set.
    bag.setProperty("language", std::nullopt);
    EXPECT_EQ(readWholeFile(dir / "s.cfg"), "sound=false\n");
    EXPECT_EQ(bag.getProperty("language"), std::nullopt);
}

TEST(PropertyBag, RemoveTouchesMemoryOnlyUntilTheNextSave) {
    TestDir dir;
    {
        PropertyBag bag;
        bag.init(dir.path());
        bag.setProperty("sound", false);
        // No read here: reading an absent key rewrites the file, which counts as a save.
        bag.removeProperty("sound");
    }
    {
        PropertyBag bag;
        bag.init(dir.path());
        EXPECT_EQ(describe(bag.getProperty("sound")), "bool false") << "restart lost the line";
        bag.removeProperty("sound");
        // This set saves all that is in memory, and "sound" is no longer there, so its line goes
        // now.
        bag.setProperty("language", "sv");
    }
    EXPECT_EQ(readWholeFile(dir / "s.cfg"), "language=sv\n");
}

// A stored text of "a=b" would load back as "a", and "de\nsound=false" would turn into a second
// setting. Such calls change neither memory nor file, so "en" stays.
TEST(PropertyBag, RefusesKeysAndTextsThatWouldBreakTheLineFormat) {
    TestDir dir;
    PropertyBag bag;
    bag.init(dir.path());
    bag.setProperty("language", "en");
    LogCapture log;
    bag.setProperty("bad=key", "x");
    bag.setProperty("bad\nkey", "x");
    bag.setProperty("language", "de\nsound=false");
    bag.setProperty("language", "a=b");
    // One line for each of the four refused calls; the accepted set came before the capture
    // started.
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(readWholeFile(dir / "s.cfg"), "language=en\n");
    EXPECT_EQ(bag.getProperty("language")->text(), "en");
}

// A documents path that is a file cannot hold "s.cfg": the values still hold for the run.
TEST(PropertyBag, UnwritableFileKeepsValuesInMemory) {
    TestDir dir;
    // A path below a regular file cannot be opened even by root, which a permission bit would not
    // ensure.
    ASSERT_TRUE(writeFileAtomically(dir / "documents", "not a directory"));
    LogCapture log;
    PropertyBag bag;
    bag.init(dir / "documents");
    bag.setProperty("language", "no");
    EXPECT_TRUE(log.contains("could not save"));
    EXPECT_EQ(bag.getProperty("language")->text(), "no");
    EXPECT_EQ(describe(bag.getProperty("sound", true)), "bool true");
    EXPECT_EQ(readWholeFile(dir / "documents"), "not a directory");
}

// A save that fails half-way (the file-size limit, which binds even root) must leave the last
// good "s.cfg" whole, while the new value still holds in memory.
TEST(PropertyBag, FailedSaveLeavesThePreviousFileIntact) {
    TestDir dir;
    ASSERT_TRUE(writeFileAtomically(dir / "s.cfg", "language=de\nsound=false\n"));
    // The size limit holds for the whole process, and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setLogSink([](std::string_view) {});
        PropertyBag bag;
        bag.init(dir.path());
        // By default this signal kills the process. Ignored, it lets the write fail with an error
        // that the bag can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // The old file is 24 bytes and the new one would be 240, so the write runs into the limit
        // part of the way through. init has to come before this, while saving still works.
        limit.rlim_cur = limit.rlim_max = 30;
        // _exit skips destructors, so the child does not delete the directory the parent still has
        // to look at. Status 3 means no limit could be set, 1 that the value was lost.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        bag.setProperty("laststartpromo", std::string(200, '7'));
        const auto held = bag.getProperty("laststartpromo");
        ::_exit(held && held->text() == std::string(200, '7') ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot limit the file size here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the new value did not hold in memory";
    EXPECT_EQ(sortedLines(dir / "s.cfg"), (std::vector<std::string>{"language=de", "sound=false"}));
}

TEST(PropertyBag, MissingOrUnreadableFileStartsEmpty) {
    TestDir dir;
    {
        PropertyBag bag;
        bag.init(dir.path());
        EXPECT_EQ(bag.getProperty("language"), std::nullopt);
    }
    // "s.cfg" as a directory cannot be read; it must not be replaced either.
    TestDir other;
    // A second TestDir in the same test has the same path and empties it first, so nothing the
    // first bag left can hold the name "s.cfg".
    std::filesystem::create_directory(other / "s.cfg");
    LogCapture log;
    PropertyBag bag;
    bag.init(other.path());
    EXPECT_EQ(bag.getProperty("language", "en")->text(), "en");
    EXPECT_TRUE(std::filesystem::is_directory(other / "s.cfg"));
}

}  // namespace
}  // namespace kb
