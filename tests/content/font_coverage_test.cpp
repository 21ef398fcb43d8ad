// Every character the game can put on screen must have a glyph in the font that draws it:
// a missing glyph shows as an empty box on a tile or a caption, which a player reads as a
// broken puzzle. Captions and tile letters are upper-cased before drawing, so the capitals
// count as well as the letters that are stored.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLanguages = {"en", "de", "nl", "fr", "no", "da", "sv"};

// Capitals with marks that the seven languages write (Ÿ is left out: no word of theirs needs
// it and the app font does not draw it).
const char* const kAccentedCapitals = "ÀÂÄÆÇÈÉÊËÎÏÔÖŒÙÛÜÅØÁÍÓÚÑ";
const char* const kAccentedSmall = "àâäæçèéêëîïôöœùûüåøáíóúñß";

fs::path assetsDir() {
    return fs::path(KELLABY_ASSETS_DIR);
}

std::optional<nlohmann::json> readJson(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        return nlohmann::json::parse(buffer.str());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Code points of a UTF-8 text; empty with `valid` false when the bytes are not UTF-8.
std::vector<char32_t> decode(const std::string& text, bool& valid) {
    std::vector<char32_t> out;
    valid = true;
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            valid = false;
            return {};
        }
        out.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

std::string encode(char32_t cp) {
    utf8proc_uint8_t buf[8] = {};
    utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using FontHandle = std::unique_ptr<TTF_Font, FontCloser>;

// Line breaks and tabs are layout, not glyphs.
bool isLayoutOnly(char32_t cp) {
    return cp == U'\n' || cp == U'\r' || cp == U'\t';
}

// The capital the game shows for a letter. utf8proc_toupper turns ß into the capital sharp s
// ẞ, which the app font does not draw (German writes "SS" or keeps ß in capitals), so the
// game's upper-casing has to leave ß as it is; every other letter takes utf8proc's capital.
char32_t displayUpper(char32_t cp) {
    if (cp == U'ß') return cp;
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

// The characters of `text` (and, unless `asWritten`, their capitals as the game makes them)
// that `font` has no glyph for, each once, in the order met. Invalid UTF-8 is reported as the
// single entry "<invalid UTF-8>".
std::vector<std::string> missingGlyphs(TTF_Font* font, const std::string& text,
                                       bool asWritten = false) {
    bool valid = true;
    std::vector<char32_t> cps = decode(text, valid);
    if (!valid) return {"<invalid UTF-8>"};
    std::vector<std::string> missing;
    std::set<char32_t> seen;
    for (char32_t cp : cps) {
        if (isLayoutOnly(cp)) continue;
        char32_t upper = asWritten ? cp : displayUpper(cp);
        for (char32_t c : {cp, upper}) {
            if (!seen.insert(c).second) continue;
            if (!TTF_GlyphIsProvided32(font, static_cast<Uint32>(c))) missing.push_back(encode(c));
        }
    }
    return missing;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

class FontCoverage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ttfReady_ = TTF_Init() == 0;
        registry_ = readJson(assetsDir() / "fonts" / "fonts.json");
    }
    static void TearDownTestSuite() {
        if (ttfReady_) TTF_Quit();
    }

    void SetUp() override {
        ASSERT_TRUE(ttfReady_) << TTF_GetError();
        ASSERT_TRUE(registry_ && registry_->is_object()) << "assets/fonts/fonts.json unreadable";
    }

    // Opens the file the registry gives for `name`; fails the test when it cannot.
    FontHandle open(const std::string& name) {
        auto it = registry_->find(name);
        if (it == registry_->end() || !it->is_string()) {
            ADD_FAILURE() << "fonts.json has no file for \"" << name << "\"";
            return nullptr;
        }
        fs::path file = assetsDir() / it->get<std::string>();
        FontHandle font(TTF_OpenFont(file.string().c_str(), 28));
        if (!font) ADD_FAILURE() << "cannot open " << file << ": " << TTF_GetError();
        return font;
    }

    static inline bool ttfReady_ = false;
    static inline std::optional<nlohmann::json> registry_;
};

TEST_F(FontCoverage, RegistryNamesEveryFontOfBothPlatformsAndEachOpens) {
    // Each option has a phone name and a desktop name; both must draw the same face, or the
    // game would look different on each platform.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"q_appfont", "Boogaloo-Regular"},
        {"q_moreappsfont", "Bebas Neue"},
        {"q_moreappsfont2", "Honey Script"},
    };
    for (const auto& [phone, desktop] : pairs) {
        SCOPED_TRACE(phone + " / " + desktop);
        ASSERT_TRUE(registry_->contains(phone));
        ASSERT_TRUE(registry_->contains(desktop));
        EXPECT_EQ((*registry_)[phone], (*registry_)[desktop]);
    }
    for (const auto& [name, file] : registry_->items()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(file.is_string());
        EXPECT_TRUE(fs::is_regular_file(assetsDir() / file.get<std::string>())) << file;
        EXPECT_NE(open(name), nullptr);
    }
    EXPECT_TRUE(registry_->contains("Curse Casual JVE"));
}

TEST_F(FontCoverage, CheckerReportsGlyphsTheFontLacks) {
    // Without this the coverage tests below could pass on a checker that never fails.
    FontHandle font = open("q_appfont");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(joined(missingGlyphs(font.get(), "ab\n\tc")), "");
    EXPECT_EQ(joined(missingGlyphs(font.get(), "a漢b")), "漢");
    // ÿ is drawn but its capital Ÿ is not: the capital must be checked too.
    EXPECT_EQ(joined(missingGlyphs(font.get(), "ÿ")), "Ÿ");
    // ß keeps its form in capitals, but a text that writes the capital sharp s is caught.
    EXPECT_EQ(joined(missingGlyphs(font.get(), "Straße")), "");
    EXPECT_EQ(joined(missingGlyphs(font.get(), "ẞ")), "ẞ");
    EXPECT_EQ(joined(missingGlyphs(font.get(), std::string("a\xC3", 2))), "<invalid UTF-8>");
}

TEST_F(FontCoverage, AppFontDrawsEveryInterfaceText) {
    FontHandle font = open("q_appfont");
    ASSERT_NE(font, nullptr);
    int filesRead = 0;
    for (const auto& code : kLanguages) {
        fs::path path = assetsDir() / "texts" / (code + ".json");
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(path.string());
        auto texts = readJson(path);
        ASSERT_TRUE(texts && texts->is_object()) << "not a JSON object";
        ++filesRead;
        for (const auto& [key, value] : texts->items()) {
            if (!value.is_string()) continue;
            auto missing = missingGlyphs(font.get(), value.get<std::string>());
            EXPECT_TRUE(missing.empty()) << code << " \"" << key << "\": " << joined(missing);
        }
    }
    if (filesRead == 0) GTEST_SKIP() << "no interface texts under assets/texts yet";
}

TEST_F(FontCoverage, AppFontDrawsEveryAnswerAndFillerLetter) {
    FontHandle font = open("q_appfont");
    ASSERT_NE(font, nullptr);
    int filesRead = 0;
    for (const auto& code : kLanguages) {
        fs::path path = assetsDir() / "content" / ("words_" + code + ".json");
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(path.string());
        auto words = readJson(path);
        ASSERT_TRUE(words && words->is_object()) << "not a JSON object";
        ++filesRead;
        for (const auto& [key, record] : words->items()) {
            if (!record.is_object()) continue;
            std::string text;
            for (const char* field : {"word", "letters"}) {
                auto it = record.find(field);
                if (it == record.end()) continue;
                if (it->is_string()) text += it->get<std::string>();
                if (it->is_array()) {
                    for (const auto& letter : *it) {
                        if (letter.is_string()) text += letter.get<std::string>();
                    }
                }
            }
            auto missing = missingGlyphs(font.get(), text);
            EXPECT_TRUE(missing.empty()) << code << " \"" << key << "\": " << joined(missing);
        }
    }
    if (filesRead == 0) GTEST_SKIP() << "no puzzle words under assets/content yet";
}

TEST_F(FontCoverage, OtherFontsDrawTheLettersTheyAreGiven) {
    std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string small = "abcdefghijklmnopqrstuvwxyz";
    capitals += kAccentedCapitals;
    small += kAccentedSmall;
    // The more-games font is a capitals face and only gets upper-cased captions; the script
    // headline and the carousel font show names and descriptions as written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Bebas Neue", capitals},
        {"Honey Script", capitals + small},
        {"Curse Casual JVE", capitals + small},
        {"q_appfont", capitals + small},
    };
    for (const auto& [name, letters] : cases) {
        FontHandle font = open(name);
        if (!font) continue;
        auto missing = missingGlyphs(font.get(), letters, true);
        EXPECT_TRUE(missing.empty()) << name << ": " << joined(missing);
    }
}

}  // namespace
