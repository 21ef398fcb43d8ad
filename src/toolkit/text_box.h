#pragma once

// A multi-line text box of the game's own: the player types into it with the physical
// keyboard (typed text, Backspace, Delete, the arrows, Home, End, Return for a new line), it
// wraps its text at its width, scrolls to keep the caret in view and shows a blinking caret
// while it has the keyboard focus. Editing works on whole characters as the player sees them
// (a letter with its accents, an emoji with its modifiers), never on half a UTF-8 sequence.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "engine/stage.h"
#include "toolkit/text_layout.h"

namespace kb {

struct Game;

// `text` as valid UTF-8: every byte that does not begin a well-formed sequence becomes U+FFFD,
// control characters other than the line feed are dropped and a CR LF or a lone CR becomes a
// line feed. So text from outside (a prefilled message) can be edited safely.
std::string cleanEditableText(std::string_view text);

// The byte offsets where the characters the player sees (grapheme clusters) begin, and the
// end: 0 first, text.size() last. `text` must be valid UTF-8 (see cleanEditableText).
std::vector<std::size_t> characterBoundaries(const std::string& text);

// The text and the caret (a byte offset that is always at a character boundary).
class TextEditState {
  public:
    // The text is cleaned and cut to `maxBytes` at a character boundary; the caret goes to
    // its end.
    explicit TextEditState(std::string_view text = {}, std::size_t maxBytes = 4000);

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }

    // Inserts typed text at the caret (cleaned; whatever would pass maxBytes is dropped, at a
    // character boundary). False when nothing was inserted.
    bool insert(std::string_view typed);
    // Removes the character before / after the caret; false at the start / end.
    bool backspace();
    bool deleteForward();
    // Moves the caret one character; false when it cannot move.
    bool left();
    bool right();
    // Puts the caret at the boundary nearest to `offset` at or before it.
    void setCaret(std::size_t offset);

  private:
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t maxBytes_;
};

// One row of a wrapped text: the bytes [begin, end) of it, without the line feed that ends a
// paragraph. Spaces at a soft break stay at the end of the row above.
struct EditRow {
    std::size_t begin = 0, end = 0;
};

// Breaks `text` into rows no wider than `width`: at line feeds, then before the word that
// would not fit; a word wider than the whole row is broken between characters. An empty text
// or paragraph still gives one (empty) row, so the caret has somewhere to stand.
std::vector<EditRow> wrapEditRows(const std::string& text, double width,
                                  const LineMeasure& measure);

// The row the caret stands on: at a soft break it stands at the start of the next row.
std::size_t caretRow(const std::vector<EditRow>& rows, std::size_t caret);

struct TextBoxStyle {
    double width = 300, height = 130;
    std::string font = "system";
    double size = 16;
    double lineHeight = 0;  // 0: 1.25 × size
    double inset = 0;       // room between the box's edges and its text, on every side
    Color ink = Color::rgb(0, 0, 0);
    Color caretColor = Color::rgb(40, 110, 220);
    std::size_t maxBytes = 4000;
};

// The box. Its origin is its top-left corner. Children by name: "textbox.rows" (a clipped
// group of "textbox.row" texts), "textbox.caret". Touches on the box give it the focus and
// put the caret at the touched character.
class TextBox : public Node {
  public:
    // Use createTextBox.
    TextBox(Game& game, TextBoxStyle style, std::string_view text);
    ~TextBox() override;

    const std::string& text() const { return edit_.text(); }
    std::size_t caret() const { return edit_.caret(); }
    const std::vector<EditRow>& rows() const { return rows_; }
    const TextBoxStyle& style() const { return style_; }
    // Where the text goes: the box less its inset; rows wrap at textWidth().
    double textWidth() const { return textW_; }
    double textHeight() const { return textH_; }
    // Runs after every edit with the new text.
    std::function<void(const std::string&)> onChange;

    // Takes the keyboard focus: typed text and the editing keys come here first (other keys,
    // Escape among them, pass on), the caret blinks and the system's text input points here.
    void focus();
    // Gives the focus back; the caret is hidden. Removing the box does the same.
    void blur();
    bool focused() const { return keyListener_ != 0; }
    // Tells the system's input method where the caret is now, after the box moved.
    void moved() { placeCaret(); }

    // One key event as the box handles it while focused; false when it is not its key.
    bool handleKey(const KeyEvent& e);

  private:
    friend std::shared_ptr<TextBox> createTextBox(Game&, Node*, double, double, std::string_view,
                                                  const TextBoxStyle&);
    void build();
    void layout();
    void placeCaret();
    void edited();
    void caretFromPoint(double x, double y);
    void restartBlink();
    Game& game_;
    TextBoxStyle style_;
    TextEditState edit_;
    std::vector<EditRow> rows_;
    NodeRef rowsGroup_, caretNode_;
    double textW_ = 0, textH_ = 0;  // the text's area: the box less its inset
    double scroll_ = 0;
    KeyListenerId keyListener_ = 0;
    TimerId blink_ = 0;
};

// Builds a box at (x, y), its top-left corner, inside `parent` (may be null).
std::shared_ptr<TextBox> createTextBox(Game& game, Node* parent, double x, double y,
                                       std::string_view text, const TextBoxStyle& style = {});

}  // namespace kb
