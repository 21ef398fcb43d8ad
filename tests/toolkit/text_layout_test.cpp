#include "toolkit/text_layout.h"

#include <gtest/gtest.h>

#include "engine/resources.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

// Ten points per character (UTF-8 characters, as the game counts them).
struct FixedWidth {
    int calls = 0;
    double operator()(const std::string& s) {
        ++calls;
        int n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return 10.0 * n;
    }
};

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += "[" + r + "]";
    return out;
}

TEST(LineBreaking, RowsFollowTheBreakingRule) {
    struct Case {
        std::string text;
        double maxWidth;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // "one two " fits 85, "one two three" does not.
        {"one two three", 85, {"one two ", "three"}},
        // The hyphen stays at the end of the row above.
        {"well-known fact", 60, {"well-", "known ", "fact"}},
        // Two line feeds: both paragraphs, no empty row between them.
        {"first para\n\nsecond", 200, {"first para", "second"}},
        // A word wider than the row stands alone, overflowing, with no blank row above it.
        {"supercalifragilistic word", 50, {"supercalifragilistic ", "word"}},
        {"short\nsupercalifragilistic", 50, {"short", "supercalifragilistic"}},
        // Leading whitespace of a paragraph is skipped; trailing whitespace stays on its word.
        {"   leading spaces ", 500, {"leading spaces "}},
        {"a\n", 500, {"a"}},
        {"\n\n\n", 500, {}},
        {"", 500, {}},
    };
    for (const auto& c : cases) {
        FixedWidth m;
        const auto rows = breakLines(c.text, c.maxWidth, std::ref(m));
        EXPECT_EQ(joined(rows), joined(c.rows)) << "text \"" << c.text << "\" at " << c.maxWidth;
    }
}

TEST(LineBreaking, ALoneShortLastWordTakesCompanyFromTheRowAbove) {
    struct Case {
        std::string text;
        double maxWidth;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // "time." alone would be 50 of 300: words move down until the last row would outgrow
        // the row above.
        {"Need more hints? Tap here any time.", 300, {"Need more hints? Tap ", "here any time."}},
        // Each paragraph is balanced on its own.
        {"Tap here any time.\nNeed more hints? Tap here any time.",
         300,
         {"Tap here any time.", "Need more hints? Tap ", "here any time."}},
        // Only the last two rows share: the first keeps what it had.
        {"aaaa bbbb cccc dddd ee ff ggg h", 100, {"aaaa bbbb ", "cccc dddd ", "ee ff ", "ggg h"}},
        // Moving "three " down would make the last row the wider one: "four" stays alone.
        {"one two three four", 140, {"one two three ", "four"}},
        // A last word of a third of the width or more is not lone enough to move anything.
        {"aaa bbb ccc dddd", 120, {"aaa bbb ccc ", "dddd"}},
        // A row above that is one overflowing word has nothing to give.
        {"supercalifragilistic a", 50, {"supercalifragilistic ", "a"}},
        // Two words on the last row are left as they are.
        {"aaaa bbbb cccc dd ee", 150, {"aaaa bbbb cccc ", "dd ee"}},
    };
    for (const auto& c : cases) {
        FixedWidth m;
        const auto rows = breakLines(c.text, c.maxWidth, std::ref(m));
        EXPECT_EQ(joined(rows), joined(c.rows)) << "text \"" << c.text << "\" at " << c.maxWidth;
        ASSERT_FALSE(rows.empty());
        EXPECT_LE(m(rows.back()), c.maxWidth) << c.text;
    }
}

TEST(LineBreaking, MeasuresOnlyWhenTheEstimatedCapacityIsReached) {
    struct Case {
        std::string name;
        std::string text;
        double maxWidth;
        int measurements;
        std::size_t rows;
    };
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "ab ";
    const std::vector<Case> cases = {
        // First token measured (capacity 90 characters), then tokens 30 to 34 as the row reaches
        // the estimate; the second row never reaches it again.
        {"forty words", forty, 1000, 6, 2},
        // 13 characters (21 bytes) stay below the capacity of 18: counted in characters, the
        // second token is taken without measuring.
        {"accented", "aaaa \xC3\xB8\xC3\xB8\xC3\xB8\xC3\xB8\xC3\xB8\xC3\xB8\xC3\xB8\xC3\xB8", 200,
         1, 1},
    };
    for (const auto& c : cases) {
        FixedWidth m;
        const auto rows = breakLines(c.text, c.maxWidth, std::ref(m));
        EXPECT_EQ(m.calls, c.measurements) << c.name;
        EXPECT_EQ(rows.size(), c.rows) << c.name;
    }
}

TEST(LineBreaking, InvalidUtf8NeitherCrashesNorLosesBytes) {
    FixedWidth m;
    const std::string text = "ab\xFF\xFE cd \xC3";
    const auto rows = breakLines(text, 1000, std::ref(m));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], text);
}

class WrappedTextTest : public test::ToolkitTest {};

TEST_F(WrappedTextTest, EmptyTextGivesNoGroup) {
    EXPECT_EQ(autoWrappedText(game(), ""), nullptr);
    EXPECT_EQ(wrappedBoxedText(game(), ""), nullptr);
}

TEST_F(WrappedTextTest, RowsArePaddedSpacedAndCentredOnTheGroupOrigin) {
    NodePtr g = autoWrappedText(game(), "alpha beta gamma delta epsilon", "Boogaloo-Regular", 20,
                                Color::rgb(10, 20, 30, 40), 120, false, 30);
    ASSERT_TRUE(g);
    ASSERT_GE(g->numChildren(), 2u);
    for (std::size_t i = 0; i < g->numChildren(); ++i) {
        auto* row = dynamic_cast<TextNode*>(g->child(i).get());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text().substr(0, 2), "  ");
        EXPECT_EQ(row->text().substr(row->text().size() - 2), "  ");
        // Colour entries beyond the third are ignored.
        EXPECT_EQ(row->tint, Color::rgb(10, 20, 30));
        if (i > 0) {
            EXPECT_DOUBLE_EQ(row->y - g->child(i - 1)->y, 30);
        }
    }
    const Rect b = g->contentBounds();
    EXPECT_NEAR(b.x + b.w / 2, 0, 0.01);
    EXPECT_NEAR(b.y + b.h / 2, 0, 0.01);
}

TEST_F(WrappedTextTest, TheGamesTextsEndWithoutALoneWordInTheAppFont) {
    // Texts that used to end in "… any / time." and "… level / bonus!" at the sizes and widths
    // of the screens that show them.
    struct Case {
        std::string text;
        double size, maxWidth;
    };
    const std::vector<Case> cases = {
        {"Need more hints? Tap here any time.", 24, 280},
        {"10 more words to the next level bonus!", 24, 280},
    };
    for (const auto& c : cases) {
        NodePtr g = autoWrappedText(game(), c.text, "Boogaloo-Regular", c.size,
                                    Color::rgb(255, 255, 255), c.maxWidth, false, 32);
        ASSERT_TRUE(g);
        ASSERT_GE(g->numChildren(), 2u) << c.text;
        auto* last = dynamic_cast<TextNode*>(g->child(g->numChildren() - 1).get());
        ASSERT_TRUE(last);
        std::string words = last->text();
        words.erase(0, words.find_first_not_of(' '));
        words.erase(words.find_last_not_of(' ') + 1);
        EXPECT_NE(words.find(' '), std::string::npos) << c.text << ": last row \"" << words << "\"";
        for (const auto& row : g->children()) EXPECT_LE(row->width(), c.maxWidth + 20) << c.text;
    }
}

TEST_F(WrappedTextTest, LeftAlignedRowsShareTheirLeftEdge) {
    const std::string text = "one two three four five six seven";
    NodePtr plain = autoWrappedText(game(), text, "", 18, Color::rgb(255, 255, 255), 100, true);
    NodePtr boxed =
        wrappedBoxedText(game(), text, "", 18, Color::rgb(255, 255, 255), 100, true, 30);
    ASSERT_TRUE(plain && boxed);
    ASSERT_GE(plain->numChildren(), 2u);
    ASSERT_GE(boxed->numChildren(), 2u);
    const double left = plain->child(0)->contentBounds().x;
    for (const auto& row : plain->children()) EXPECT_NEAR(row->contentBounds().x, left, 0.01);
    // Boxed rows line up by their boxes (the shadows stick out to the right).
    const double boxLeft = findIn(*boxed->child(0), "box")->contentBounds().x;
    for (const auto& row : boxed->children())
        EXPECT_NEAR(findIn(*row, "box")->contentBounds().x, boxLeft, 0.01);
}

TEST_F(WrappedTextTest, BoxedRowsAreUpperCasedAndEarlierRowsDrawOnTop) {
    NodePtr g = wrappedBoxedText(game(), "first row words second row words", "", 18,
                                 Color::rgb(255, 255, 255), 120, false, 36);
    ASSERT_TRUE(g);
    ASSERT_GE(g->numChildren(), 2u);
    // Drawn last = on top: the first row is the last child and the highest on screen.
    const Node& top = *g->children().back();
    const Node& below = *g->children().front();
    EXPECT_LT(top.y, below.y);
    auto* text = dynamic_cast<TextNode*>(test::ToolkitTest::findIn(*g->children().back(), "text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text().substr(0, 5), "FIRST");
}

TEST_F(WrappedTextTest, BoxedTextSitsOnAPaddedBoxOverAnOffsetShadow) {
    NodePtr g = boxedText(game(), "Straße é", "", 20, Color::rgb(255, 255, 255),
                          Color::rgb(200, 0, 0), 10, 3, 16);
    auto* text = dynamic_cast<TextNode*>(findIn(*g, "text"));
    Node* box = findIn(*g, "box");
    Node* shadow = findIn(*g, "shadow");
    ASSERT_TRUE(text && box && shadow);
    EXPECT_EQ(text->text(), "STRAßE É");
    EXPECT_NEAR(box->width(), text->width() + 16, 0.01);
    EXPECT_NEAR(box->height(), text->height() + 10, 0.01);
    EXPECT_EQ(box->tint, Color::rgb(200, 0, 0));
    EXPECT_DOUBLE_EQ(shadow->x - box->x, 3);
    EXPECT_DOUBLE_EQ(shadow->y - box->y, 3);
    EXPECT_EQ(shadow->tint, Color::rgb(0, 0, 0, 50));
    EXPECT_NEAR(box->width(), shadow->width(), 0.01);
    // Shadow below box below text.
    EXPECT_EQ(g->child(0).get(), shadow);
    EXPECT_EQ(g->child(2).get(), text);
}

TEST_F(WrappedTextTest, BoxedTextWithoutPadXUsesPadY) {
    NodePtr g = boxedText(game(), "x", "", 20, Color::rgb(255, 255, 255), Color::rgb(0, 0, 0), 14);
    Node* box = findIn(*g, "box");
    Node* text = findIn(*g, "text");
    ASSERT_TRUE(box && text);
    EXPECT_NEAR(box->width() - text->width(), 14, 0.01);
}

}  // namespace
}  // namespace kb
