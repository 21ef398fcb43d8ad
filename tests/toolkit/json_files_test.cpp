/*
 * Covers reading a file as raw text, decoding JSON from a file or straight from a string, and the
 * existence check that also sends an event. Failed reads and decodes come back as empty optionals,
 * so callers have to test the result before using it. Most files are written to a temporary
 * directory passed as the last argument; calls without it look in the resource directory.
 */
#include "toolkit/json_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/log_capture.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

class JsonFilesTest : public test::ToolkitTest {
  protected:
    void write(const std::string& name, const std::string& text) {
        // Binary mode stops the platform from translating line ends, so the bytes can be compared
        // exactly.
        std::ofstream(dir.path() / name, std::ios::binary) << text;
    }
    test::TempDir dir;
};

TEST_F(JsonFilesTest, ReadsAWholeFileFromTheGivenDirectory) {
    // The byte 0xFF cannot occur in UTF-8, so this also shows that reading neither checks nor
    // converts the text.
    write("promo.json", "{\"a\": [1, 2]}\n\xFF raw bytes kept");
    auto text = jsonFile(game(), "promo.json", dir.path());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"a\": [1, 2]}\n\xFF raw bytes kept");
}

TEST_F(JsonFilesTest, TheResourceDirectoryIsTheDefault) {
    EXPECT_TRUE(jsonFile(game(), "fonts/fonts.json"));
    auto fonts = getJson(game(), "fonts/fonts.json");
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->contains("Boogaloo-Regular"));
}

TEST_F(JsonFilesTest, MissingOrUnreadableFilesGiveNoValueAndALogLine) {
    testing::LogCapture log;
    EXPECT_FALSE(jsonFile(game(), "nothing.json", dir.path()));
    EXPECT_TRUE(log.contains("nothing.json"));
    std::filesystem::create_directories(dir.path() / "adir");
    // A directory exists but has no text to read, so testing for existence alone would not be
    // enough.
    EXPECT_FALSE(jsonFile(game(), "adir", dir.path()));
    EXPECT_FALSE(getJson(game(), "no/such/file.json"));
}

TEST_F(JsonFilesTest, DecodesTextAndTurnsBrokenDocumentsIntoNoValue) {
    struct Case {
        std::string text;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {R"({"promos": [{"id": 1}]})", true},
        {"[1, 2, 3]", true},
        {R"({"promos": [)", false},  // cut off mid-download
        {"", false},
        {"<html>502 Bad Gateway</html>", false},
        {"{\"name\": \"\xC3\x28\"}", false},  // invalid UTF-8 inside a string
        {"{} trailing", false},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a message from an earlier broken text cannot satisfy
        // this one.
        testing::LogCapture log;
        // The third argument makes the string itself the document instead of a file name.
        auto v = getJson(game(), c.text, true);
        EXPECT_EQ(v.has_value(), c.decodes) << "text: " << c.text;
        if (!c.decodes) {
            EXPECT_TRUE(log.contains("not valid JSON")) << "text: " << c.text;
        }
    }
}

TEST_F(JsonFilesTest, FileExistenceIsCheckedAndTrackedEveryTime) {
    write("share.png", "x");
    EXPECT_TRUE(checkIfFileExists(game(), "share.png", dir.path()));
    EXPECT_FALSE(checkIfFileExists(game(), "gone.png", dir.path()));
    EXPECT_FALSE(checkIfFileExists(game(), "", dir.path()));  // the directory itself
    EXPECT_TRUE(checkIfFileExists(game(), "images/bgr.png"));
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "filehandling_FileExists", "filehandling_FileDoesNOTExist",
                            "filehandling_FileDoesNOTExist", "filehandling_FileExists"}));
}

}  // namespace
}  // namespace kb
