/*
 * Tests the text box from the inside out: TextEditState for edits and caret, wrapEditRows and
 * caretRow for splitting text into rows, then the TextBox widget on a stage. Text is UTF-8
 * throughout, and carets and row limits are byte offsets that must fall between whole characters.
 * The widget tests send key and touch events through the stage, so focus and overlays decide who
 * receives them.
 */
#include "toolkit/text_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/alert_panel.h"
#include "toolkit/toolkit_fixture.h"

namespace kb {
namespace {

// Edits written as words: "type:TEXT", "bs", "del", "left", "right".
struct EditCase {
    const char* name;
    std::string start;
    std::vector<std::string> edits;
    std::string text;
    // Counted in bytes: after typing "h\xC3\xA9llo", five characters, the caret stands at 6.
    std::size_t caret;
};

TEST(TextEditState, EditsWholeCharactersAndCleansWhatItIsGiven) {
    // Each replacement sign takes three bytes, so the two bytes of the overlong slash become six
    // and the three of the surrogate become nine. A tab is turned into a space rather than
    // dropped.
    const std::vector<EditCase> cases = {
        {"typing into an empty box", "", {"type:h\xC3\xA9llo"}, "h\xC3\xA9llo", 6},
        {"Backspace in an empty box", "", {"bs", "bs"}, "", 0},
        {"two-byte letter", "caf\xC3\xA9", {"bs"}, "caf", 3},
        {"three-byte sign", "5\xE2\x82\xAC", {"bs"}, "5", 1},
        {"four-byte emoji", "a\xF0\x9F\x98\x80", {"bs"}, "a", 1},
        {"letter with a combining accent", "ae\xCC\x81", {"bs"}, "a", 1},
        {"flag of two code points", "x\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", {"bs"}, "x", 1},
        {"caret moves over a whole character",
         "a\xC3\xA9z",
         {"left", "left", "type:-"},
         "a-\xC3\xA9z",
         2},
        {"Backspace inside the text", "abc", {"left", "bs"}, "ac", 1},
        {"Delete before a multi-byte letter", "a\xC3\xA9", {"left", "del"}, "a", 1},
        {"Delete and right at the end do nothing", "ab", {"del", "right"}, "ab", 2},
        {"left at the start stops", "ab", {"left", "left", "left", "type:>"}, ">ab", 1},
        {"a cut-off sequence at the end", "ab\xC3", {}, "ab\xEF\xBF\xBD", 5},
        {"the replacement goes in one Backspace", "ab\xC3", {"bs"}, "ab", 2},
        {"stray bytes each stand alone",
         "\xFF"
         "a\xFE",
         {},
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD",
         7},
        {"an overlong slash is not a slash", "\xC0\xAF", {}, "\xEF\xBF\xBD\xEF\xBF\xBD", 6},
        {"an encoded surrogate is refused",
         "\xED\xA0\x80",
         {},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         9},
        {"control characters go, line ends become line feeds",
         "a\x01"
         "b\r\nc\rd\te",
         {},
         "ab\nc\nd e",
         8},
        {"typed control characters go too", "", {"type:x\x1B\x7F"}, "x", 1},
    };
    for (const EditCase& c : cases) {
        // The start text is cleaned at construction and the caret is put at its end. "ab\xC3"
        // becomes "ab" plus a three-byte sign, which gives caret 5 without any edit.
        TextEditState s(c.start);
        for (const std::string& e : c.edits) {
            // rfind with position 0 is a prefix test, and 5 is the length of "type:".
            if (e.rfind("type:", 0) == 0) s.insert(e.substr(5));
            if (e == "bs") s.backspace();
            if (e == "del") s.deleteForward();
            if (e == "left") s.left();
            if (e == "right") s.right();
        }
        EXPECT_EQ(s.text(), c.text) << c.name;
        EXPECT_EQ(s.caret(), c.caret) << c.name;
    }
}

TEST(TextEditState, AFullBoxTakesNoHalfCharacter) {
    // The limit of 5 is in bytes. insert takes as many whole characters as fit and returns true if
    // at least one got in.
    TextEditState s("", 5);
    EXPECT_TRUE(s.insert("abcd\xE2\x82\xAC"));  // the euro sign would need 3 more bytes
    EXPECT_EQ(s.text(), "abcd");
    // One byte is left and this letter needs two, so nothing is taken, yet the one-byte "z" after
    // it still fits.
    EXPECT_FALSE(s.insert("\xC3\xA9"));
    EXPECT_TRUE(s.insert("z"));
    EXPECT_EQ(s.text(), "abcdz");
    // The limit holds for the start text too: three two-byte letters make 6 bytes, and the cut
    // falls back to 4 rather than splitting one at 5.
    TextEditState prefilled("\xC3\xA9\xC3\xA9\xC3\xA9", 5);
    EXPECT_EQ(prefilled.text(), "\xC3\xA9\xC3\xA9");
}

struct WrapCase {
    const char* name;
    std::string text;
    double width;
    // Rows keep their trailing spaces but not the line feed that ended them.
    std::vector<std::string> rows;
};

TEST(WrapEditRows, BreaksAtWordsThenCharactersAndKeepsEmptyRows) {
    // Ten points a character, counted as characters, not bytes.
    const LineMeasure measure = [](const std::string& s) { return 10.0 * utf8Length(s); };
    // Trailing spaces do not count against the width. "one two " would measure 80, but it stays on
    // a row of 75 because "one two" is only 70.
    const std::vector<WrapCase> cases = {
        {"fits on one row", "one two", 70, {"one two"}},
        {"the word that does not fit goes down", "one two three", 75, {"one two ", "three"}},
        {"a word wider than the row is cut", "abcdefghij", 45, {"abcd", "efgh", "ij"}},
        {"after a cut word the next one follows", "abcdefg hi", 45, {"abcd", "efg ", "hi"}},
        {"multi-byte letters are cut between letters",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         30,
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        {"an empty paragraph keeps its row", "a\n\nb", 100, {"a", "", "b"}},
        {"a closing line feed opens a row", "a\n", 100, {"a", ""}},
        {"an empty text has one row", "", 100, {""}},
        {"spaces hang past the edge", "ab      cd", 30, {"ab      ", "cd"}},
    };
    for (const WrapCase& c : cases) {
        std::vector<std::string> got;
        // A row holds no text of its own, only the half-open byte range from begin to end in the
        // source text.
        for (const EditRow& r : wrapEditRows(c.text, c.width, measure))
            got.push_back(c.text.substr(r.begin, r.end - r.begin));
        EXPECT_EQ(got, c.rows) << c.name;
    }
}

TEST(WrapEditRows, TheCaretBeginsTheNextRowAtASoftBreakOnly) {
    const LineMeasure measure = [](const std::string& s) { return 10.0 * utf8Length(s); };
    const std::string text = "one two\nthree";
    const auto rows = wrapEditRows(text, 55, measure);  // "one ", "two", "three"
    ASSERT_EQ(rows.size(), 3u);
    // The rows span bytes 0 to 4, 4 to 7 and 8 to 13. Offset 4 is both the end of the first row
    // and the start of the second, and the second wins. Offset 7 is the line feed, which belongs
    // to no row, so the caret there stays at the end of "two".
    EXPECT_EQ(caretRow(rows, 3), 0u);
    EXPECT_EQ(caretRow(rows, 4), 1u) << "after the space of a soft break";
    EXPECT_EQ(caretRow(rows, 7), 1u) << "before the line feed";
    EXPECT_EQ(caretRow(rows, 8), 2u);
    EXPECT_EQ(caretRow(rows, text.size()), 2u);
}

class TextBoxTest : public test::ToolkitTest {
  protected:
    std::shared_ptr<TextBox> make(const std::string& text) {
        TextBoxStyle style;
        auto box = createTextBox(game(), &root(), 10, 80, text, style);
        return box;
    }
    // Typed text arrives as an event without a key name, and named keys as an event without text.
    // The result tells whether anything on the stage took it.
    bool type(const std::string& text) { return stage().key(KeyEvent{"", text}); }
    bool key(const std::string& name) { return stage().key(KeyEvent{name, ""}); }
    // Must use the same font and size as the default TextBoxStyle, or the comparisons with the
    // box's own widths and caret positions mean nothing.
    double measure(const std::string& s) { return game().res().measureText(s, "system", 16).x; }
};

TEST_F(TextBoxTest, TakesTheKeysOnlyWhileFocused) {
    auto box = make("Hi");
    std::string changed;
    box->onChange = [&](const std::string& t) { changed = t; };
    EXPECT_FALSE(type("x")) << "an unfocused box takes nothing";
    EXPECT_FALSE(game().rt.textInputArea().has_value());

    box->focus();
    ASSERT_TRUE(game().rt.textInputArea().has_value());
    // The caret starts behind "Hi". Backspace then removes the last "e", and return inserts a line
    // feed instead of leaving the box.
    EXPECT_TRUE(type(" th\xC3\xA9re"));
    EXPECT_TRUE(key("backspace"));
    EXPECT_TRUE(key("return"));
    EXPECT_TRUE(type("!"));
    EXPECT_EQ(box->text(), "Hi th\xC3\xA9r\n!");
    EXPECT_EQ(changed, box->text());
    EXPECT_FALSE(key("escape")) << "Escape is for whoever holds the box";
    EXPECT_FALSE(key("f11"));

    // The caret blinks, and shows again at once when the player types.
    Node* caret = test::ToolkitTest::findIn(*box, "textbox.caret");
    wait(600);
    // Looked up again after the wait, so the check does not depend on the earlier node still being
    // the one in use.
    ASSERT_NE(caret = test::ToolkitTest::findIn(*box, "textbox.caret"), nullptr);
    EXPECT_FALSE(caret->isVisible);
    type("?");
    caret = test::ToolkitTest::findIn(*box, "textbox.caret");
    EXPECT_TRUE(caret->isVisible);
    // The edit restarts the blink: 600 ms without typing hid the caret, but 300 ms after a key it
    // is still shown.
    wait(300);
    EXPECT_TRUE(caret->isVisible);
    EXPECT_EQ(box->text(), "Hi th\xC3\xA9r\n!?");

    // Losing focus hides the caret and gives up the text input area, but the text stays.
    box->blur();
    EXPECT_FALSE(caret->isVisible);
    EXPECT_FALSE(game().rt.textInputArea().has_value());
    EXPECT_FALSE(type("y"));
    EXPECT_EQ(box->text(), "Hi th\xC3\xA9r\n!?");
}

TEST_F(TextBoxTest, WrapsAtItsWidthAndKeepsTheCaretInView) {
    auto box = make("");
    box->focus();
    for (int i = 0; i < 12; ++i) type("Sharing my progress with friends ");
    const auto& rows = box->rows();
    ASSERT_GT(rows.size(), 8u);
    for (const EditRow& r : rows) {
        // Spaces at the end of a row may hang past the edge, so they are stripped before the row
        // is measured.
        std::string row = box->text().substr(r.begin, r.end - r.begin);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        EXPECT_LE(measure(row), box->textWidth()) << row;
    }
    // Far more rows than the box is tall: it scrolls, and the caret stays inside it.
    Node* caret = test::ToolkitTest::findIn(*box, "textbox.caret");
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(caret->isVisible);
    // The caret's y is compared with the visible height, not the height of all rows, so it must
    // already include the scrolling.
    EXPECT_GE(caret->y, 0);
    EXPECT_LE(caret->y, box->textHeight());
    // Here the trailing space is kept, because the caret stands behind it.
    const EditRow& last = rows.back();
    EXPECT_NEAR(caret->x, measure(box->text().substr(last.begin)), 2)
        << "the caret stands after the last character typed";

    // Characters are drawn only for the rows in view.
    std::size_t drawn = 0;
    Node* group = test::ToolkitTest::findIn(*box, "textbox.rows");
    // The comparison adds 1 for each character node and 0 for other children.
    for (const auto& c : group->children()) drawn += c->name == "textbox.char";
    // The text has 12 times 33, that is 396 characters, so fewer than 198 may have nodes.
    EXPECT_LT(drawn, utf8Length(box->text()) / 2);
}

TEST_F(TextBoxTest, AnAlertOverTheBoxTakesTheKeys) {
    auto box = make("Hi");
    box->focus();
    AlertRequest alert;
    alert.title = "Rate us";
    alert.buttons = {"OK"};
    ASSERT_TRUE(presentAlert(game(), &alert));
    type("x");
    EXPECT_EQ(box->text(), "Hi") << "typing meant for the alert does not reach the box below";
    // A null request takes the alert down. The box kept its focus and caret meanwhile, so "!"
    // lands behind "Hi" without another focus call.
    presentAlert(game(), nullptr);
    type("!");
    EXPECT_EQ(box->text(), "Hi!");
}

TEST_F(TextBoxTest, ATapPutsTheCaretAtTheTouchedCharacter) {
    auto box = make("abc def");
    // In the middle of the first row, just after "abc".
    const double x = 10 + measure("abc") + 1, y = 80 + 8;
    // The box stands at 10, 80, so the touch is one point to the right of "abc" and eight points
    // down. The box was not focused before; the tap has to do that as well as place the caret.
    stage().touch(TouchPhase::Began, 0, x, y);
    stage().touch(TouchPhase::Ended, 0, x, y);
    EXPECT_TRUE(box->focused());
    EXPECT_EQ(box->caret(), 3u);
    type("!");
    EXPECT_EQ(box->text(), "abc! def");
}

TEST_F(TextBoxTest, TypingDoesNotGrowTheTextCache) {
    auto box = make("");
    box->focus();
    // Draws each letter and the space once, so that the later text needs no new character.
    type("warm up abcdefghijklmnopqrstuvwxyz");
    // Of 34 characters, 30 are removed and "warm" remains.
    for (int i = 0; i < 30; ++i) key("backspace");
    const auto before = game().res().textRasterCount();
    // The same characters in another order: a cache that stored whole rows or words would grow
    // here, one that stores single characters does not.
    type("zyxwvutsrqponmlkjihgfedcba warm up");
    EXPECT_EQ(game().res().textRasterCount(), before)
        << "characters already drawn once are not drawn again for every edit";
}

}  // namespace
}  // namespace kb
