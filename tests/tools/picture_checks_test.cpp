// The catalogue checks of what two pictures show, on a small catalogue with one puzzle of each
// fault: real picture files, a pictures.json, a review file and a CLDR folder in temporary
// folders.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "content/catalogue.h"
#include "content/lang.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"
#include "tools/content_tools.h"

namespace kb {
namespace {

using Shape = std::function<double(double, double)>;

// Each shape maps u and v, both 0 to 1 across its square, to a brightness offset added to the
// background, with 0 leaving it untouched. Here the rings end 0.45 from the centre, and the extra
// 40 at the upper right breaks their symmetry.
double rings(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.45);
    return r < 0.45 ? 60 * std::sin(r * 40) + 40 * (u > 0.6 && v < 0.3) : 0;
}
// The parity of column plus row picks the bright blocks. At u 0.7, v 0.2 the sum is 3 + 0, odd, so
// the offset is 50; at u 0.3, v 0.6 it is 1 + 1, even, so only the lower half's -25 remains.
double blocks(double u, double v) {
    return (u > 0.1 && u < 0.9 && v > 0.15 && v < 0.85)
               ? 50 * (((int)(u * 5) + (int)(v * 3)) % 2) - 25 * (v > 0.5)
               : 0;
}
// At v 0.6 the band number is 5, odd, which gives 50, and right of the middle another 30 makes 80.
// At v 0.5 it is 4, which leaves 0 or 30.
double stripes(double u, double v) {
    return (u > 0.2 && u < 0.8) ? 50 * (((int)(v * 9)) % 2) + 30 * (u > 0.5) : 0;
}

// A 480 x 480 PNG: a gradient with `main` drawn where a lone subject goes, or, with `corner`,
// where a scene's subject goes and `corner` in the lower right, as the catalogue draws them.
void writePicture(const std::filesystem::path& file, const Shape& main, const Shape& corner = {}) {
    // RGBA32 fixes the byte order in memory as R, G, B, A on every platform, which the byte writes
    // below rely on.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 480, 480, 32, SDL_PIXELFORMAT_RGBA32);
    // ASSERT_NE leaves only this function, which therefore has to return void. The caller carries
    // on and the test is marked as failed.
    ASSERT_NE(s, nullptr);
    // Scales a pixel into the shape's own 0 to 1 square, sampling at the pixel's centre: with x0
    // 76 and size 328, x 240 gives 164.5 / 328, about 0.5. Outside the square, or with an empty
    // shape, it adds nothing.
    const auto in = [](int x, int y, int x0, int y0, int size, const Shape& shape) {
        if (!shape || x < x0 || y < y0 || x >= x0 + size || y >= y0 + size) return 0.0;
        return shape((x - x0 + 0.5) / size, (y - y0 + 0.5) / size);
    };
    for (int y = 0; y < 480; ++y) {
        // Rows are found through the pitch, since SDL may pad a row beyond its 4 bytes per pixel.
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < 480; ++x) {
            // The two squares of a scene overlap from 254 to 337 across and 254 to 353 down, where
            // both offsets are added. The corner drawing is 196 wide against 328 for a lone
            // subject, so a repeat there is about 0.6 times the size.
            const double drawn = corner
                                     ? in(x, y, 42, 58, 296, main) + in(x, y, 254, 254, 196, corner)
                                     : in(x, y, 76, 84, 328, main);
            // The background runs from 120 to about 168, and a shape can add up to 100, so the sum
            // can pass 255. Converting such a value to Uint8 without the clamp would be undefined.
            const auto v = static_cast<Uint8>(std::clamp(120 + 0.1 * x + drawn, 0.0, 255.0));
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
    }
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so a test may delete or overwrite pictures,
// catalogue entries and review files without touching the others.
class PictureChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        game().paths.assets = assets.path();
        game().options.startUpTables().categories = {"arcade"};
        auto c = std::make_shared<Catalogue>();
        // The position in this list is the puzzle number in the reports: arcade_clean is 1 and
        // arcade_hidden is 5. Reordering the keys changes the expected lines.
        c->contentMaster["arcade"] = {"arcade_clean", "arcade_corner", "arcade_pose",
                                      "arcade_twice", "arcade_hidden"};
        for (const std::string& key : c->contentMaster["arcade"])
            c->contentNames["en"][key] = {"zzzz", "qqqqqqqqqqqqqqqqqqqq"};
        game().catalogue = c;
        const std::filesystem::path arcade = assets.path() / "content" / "arcade";
        std::filesystem::create_directories(arcade);
        // Puzzles 1, 3 and 4 pair two different shapes, so any fault in them comes from the glyph
        // names. Puzzles 2 and 5 repeat the first picture's shape in the corner of the second. The
        // files hold PNG data despite their .jpg names.
        writePicture(arcade / "arcade_clean_1.jpg", rings);
        writePicture(arcade / "arcade_clean_2.jpg", blocks);
        writePicture(arcade / "arcade_corner_1.jpg", rings);
        writePicture(arcade / "arcade_corner_2.jpg", blocks, rings);
        writePicture(arcade / "arcade_pose_1.jpg", stripes);
        writePicture(arcade / "arcade_pose_2.jpg", blocks);
        writePicture(arcade / "arcade_twice_1.jpg", stripes);
        writePicture(arcade / "arcade_twice_2.jpg", rings);
        // Named as two different glyphs, drawn as the same one.
        writePicture(arcade / "arcade_hidden_1.jpg", stripes);
        writePicture(arcade / "arcade_hidden_2.jpg", blocks, stripes);
        // These squares repeat the x, y and size that writePicture draws with, for a lone subject
        // and for a scene. Change both places together.
        const std::string lone = R"("subject": [76, 84, 328])";
        const std::string scene = R"("subject": [42, 58, 296])";
        writeFile(assets.path() / "content" / "pictures.json",
                  R"({"pictures": {
            "arcade_clean": [{"glyph": "deer", )" +
                      lone + R"(}, {"glyph": "evergreen-tree", )" + lone + R"(}],
            "arcade_corner": [{"glyph": "crab", )" +
                      lone + R"(}, {"glyph": "coral", "context": "crab", )" + scene + R"(}],
            "arcade_pose": [{"glyph": "tiger", )" +
                      lone + R"(}, {"glyph": "tiger-face", )" + lone + R"(}],
            "arcade_twice": [{"glyph": "rose", )" +
                      lone + R"(}, {"glyph": "evergreen-tree", )" + lone + R"(}],
            "arcade_hidden": [{"glyph": "bell", )" +
                      lone + R"(}, {"glyph": "door", "context": "key", )" + scene + R"(}]}})");
    }
    Game& game() { return g.game(); }
    std::string debugFile() { return readWholeFile(debugFilePath(game())).value_or("<no file>"); }
    // Matches a whole line by the newlines on both sides, so "Rival words: 1" is not found inside
    // "Rival words kept: 1" or "Rival words: 10".
    bool holds(const std::string& line) {
        return debugFile().find("\n" + line + "\n") != std::string::npos;
    }

    // Declared before the game so that it is destroyed after it: the folder outlives the game that
    // points to it.
    test::TempDir assets;
    test::HeadlessGame g;
};

TEST_F(PictureChecks, EachFaultIsReportedWithItsPuzzleNumberAndSheet) {
    ContentTools tools(game());
    // One glyph in both pictures, one other pose, one subject in two puzzles and two repeated
    // drawings make 5.
    EXPECT_EQ(tools.checkPicturePairs(), 5) << debugFile();
    for (const char* line : {
             "Glyphs in both pictures: 1",
             "2 arcade_corner (sheet 1): crab in both pictures",
             "Picture 2 shows picture 1's subject in another pose: 1",
             "3 arcade_pose (sheet 1): tiger-face is tiger again",
             "Subjects of pictures in two puzzles: 1",
             "4 arcade_twice (sheet 1) picture 2: evergreen-tree is also the subject of 1 "
             "arcade_clean (sheet 1) picture 2",
             "Pairs that cannot be compared: 0",
         })
        EXPECT_TRUE(holds(line)) << line << "\n" << debugFile();
    // The pixels find both corner repeats, the one the names do not tell of too, and nothing
    // in the others.
    const std::string text = debugFile();
    // The text stops before the score, so the test does not depend on its exact value, while the
    // heading's count and the first puzzle listed are fixed.
    EXPECT_NE(text.find("Drawings of picture 1 found in picture 2 (score 0.45 or more): 2\n2 "
                        "arcade_corner (sheet 1): picture 2 draws picture 1's crab again (score "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n5 arcade_hidden (sheet 1): picture 2 draws picture 1's bell again"),
              std::string::npos)
        << text;
}

TEST_F(PictureChecks, AFamilyOfTheReviewFileMakesTwoGlyphsOneThing) {
    // The glyph names differ and neither contains the other, so only this family can link them;
    // the report then uses the same wording as for tiger and tiger-face.
    writeFile(assets.path() / "content" / "catalogue_review.json",
              R"({"families": {"tree": ["deer", "evergreen-tree"]}})");
    ContentTools tools(game());
    tools.checkPicturePairs();
    EXPECT_TRUE(holds("1 arcade_clean (sheet 1): evergreen-tree is deer again")) << debugFile();
}

TEST_F(PictureChecks, PicturesThatCannotBeComparedAreProblems) {
    // One picture is missing and one exists but holds plain text, which covers both ways of
    // failing to read.
    std::filesystem::remove(assets.path() / "content" / "arcade" / "arcade_clean_2.jpg");
    writeFile(assets.path() / "content" / "arcade" / "arcade_pose_1.jpg", "not a picture");
    ContentTools tools(game());
    // The 5 faults of the full catalogue remain, as none needs the pixels of these two files, and
    // the two unreadable pairs are added.
    EXPECT_EQ(tools.checkPicturePairs(), 7);
    EXPECT_TRUE(holds("Pairs that cannot be compared: 2")) << debugFile();
    EXPECT_TRUE(holds("1 arcade_clean (sheet 1): a picture cannot be read")) << debugFile();

    // A broken source file or review file stops the check as one problem.
    for (const char* file : {"pictures.json", "catalogue_review.json"}) {
        writeFile(assets.path() / "content" / file, "{");
        // Removed first, so the message found below has to come from this run.
        std::filesystem::remove(debugFilePath(game()));
        EXPECT_EQ(tools.checkPicturePairs(), 1) << file;
        EXPECT_NE(debugFile().find("Cannot check: content/"), std::string::npos) << debugFile();
    }
}

// The English and Danish words of the deer puzzle, and every other language's file empty.
void writeCldr(const std::filesystem::path& dir) {
    const auto put = [&](const std::string& code, const std::string& body) {
        writeFile(dir / "annotations" / (code + ".xml"),
                  "<ldml><annotations>\n" + body + "</annotations></ldml>\n");
    };
    // Empty files come first, because put replaces a file's content: run later, this loop would
    // wipe the English and Danish words.
    for (const std::string& code : languageList()) put(code, "");
    // The crab is a control. CRAB could be spelled from DEER and the filler letters of the test
    // below, yet it is no rival there, since neither picture of that puzzle shows one.
    put("en", R"(<annotation cp="🦌">animal | deer | stag</annotation>
<annotation cp="🦌" type="tts">deer</annotation>
<annotation cp="🌲">evergreen | tree</annotation>
<annotation cp="🌲" type="tts">evergreen tree</annotation>
<annotation cp="🦀">crab | crustacean</annotation>
<annotation cp="🦀" type="tts">crab</annotation>
)");
    put("da", R"(<annotation cp="🦌">dyr | hjort</annotation>
<annotation cp="🦌" type="tts">hjort</annotation>
<annotation cp="🌲">gran | træ</annotation>
<annotation cp="🌲" type="tts">grantræ</annotation>
)");
}

TEST_F(PictureChecks, RivalWordsAndPicturesThatDoNotNameTheAnswerUnlessKeptWithAReason) {
    test::TempDir cldr;
    writeCldr(cldr.path());
    game().catalogue->contentMaster["arcade"] = {"arcade_clean"};
    // DEER with a t among its filler letters: the fir tree's TREE fits.
    game().catalogue->contentNames["en"]["arcade_clean"] = {"deer", "tabcfghijkxxxxxxxxxx"};
    game().catalogue->contentNames["da"]["arcade_clean"] = {"hjort", "aaaaaaaaaaaaaaaaaaaa"};
    ContentTools tools(game());
    tools.setCldrDir(cldr.path());
    // One rival word and two pictures make 3. TREE takes its t from the filler and r, e, e from
    // DEER, while STAG lacks an s and EVERGREEN a v. The deer's words hold the answer in English
    // and Danish only, 2 of 7 languages, and the tree's in none, both below the 4 required.
    EXPECT_EQ(tools.checkRivalWords(), 3) << debugFile();
    for (const char* line : {
             "Rival words: 1",
             "1 arcade_clean (sheet 1) en: tree (evergreen-tree)",
             "Pictures whose words name the answer in fewer than 4 languages: 2",
             "1 arcade_clean (sheet 1) picture 1 deer: 2 of 7 languages",
             "1 arcade_clean (sheet 1) picture 2 evergreen-tree: 0 of 7 languages",
             "Glyphs without CLDR words: 0",
         })
        EXPECT_TRUE(holds(line)) << line << "\n" << debugFile();

    // Rivals are kept by puzzle, language and word, and pictures by puzzle and picture number,
    // each with its reason, which the report repeats at the end of the line.
    writeFile(assets.path() / "content" / "catalogue_review.json", R"({
        "keptRivals": {"arcade_clean": {"en": {"tree": "checked with players"}}},
        "notPointing": {"arcade_clean": {"1": "a deer is a deer", "2": "where deer live"}}})");
    std::filesystem::remove(debugFilePath(game()));
    // Kept entries are still listed but no longer counted. The same tools object gives the new
    // result, so the review file is read at each call.
    EXPECT_EQ(tools.checkRivalWords(), 0) << debugFile();
    for (const char* line : {
             "Rival words: 0",
             "Rival words kept: 1",
             "1 arcade_clean (sheet 1) en: tree (evergreen-tree): checked with players",
             "Of those, kept: 2",
             "1 arcade_clean (sheet 1) picture 2 evergreen-tree: 0 of 7 languages: where deer live",
         })
        EXPECT_TRUE(holds(line)) << line << "\n" << debugFile();

    // A glyph CLDR has no words for cannot be checked, which is a problem of its own.
    game().catalogue->contentMaster["arcade"] = {"arcade_pose"};
    std::filesystem::remove(debugFilePath(game()));
    tools.checkRivalWords();
    // Neither tiger nor tiger-face is in the CLDR files written above. The puzzle is number 1
    // here, not 3, because it is now alone in the list.
    EXPECT_TRUE(holds("Glyphs without CLDR words: 2")) << debugFile();
    EXPECT_TRUE(holds("1 arcade_pose (sheet 1): tiger")) << debugFile();

    // Without the CLDR files nothing can be checked.
    tools.setCldrDir(cldr.path() / "missing");
    EXPECT_EQ(tools.checkRivalWords(), 1);
}

}  // namespace
}  // namespace kb
