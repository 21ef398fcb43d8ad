#include "toolkit/text_box.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>

#include "core/game.h"
#include "toolkit/alert_panel.h"

namespace kb {

namespace {

constexpr double kBlinkMs = 530;
constexpr double kCaretWidth = 1.5;

void appendCodePoint(std::string& out, utf8proc_int32_t cp) {
    // Four bytes hold the longest UTF-8 sequence; n is the number actually used.
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The boundary in `bounds` nearest to `offset`, at or before it (or after it with `up`).
std::size_t snap(const std::vector<std::size_t>& bounds, std::size_t offset, bool up) {
    // Needs a sorted, non-empty list. With boundaries 0, 1, 4 an offset of 2 goes down to 1, or up
    // to 4.
    auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
    if (it != bounds.end() && *it == offset) return offset;
    if (up) return it == bounds.end() ? bounds.back() : *it;
    return it == bounds.begin() ? bounds.front() : *std::prev(it);
}

}  // namespace

// Reduces input to what the box can edit: line feeds are the only control characters kept. For
// example "a", CR, LF, "b", tab, "c" becomes "a", LF, "b c".
std::string cleanEditableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {
            // A broken sequence stands for one replacement character per byte that cannot
            // start a good one, so nothing after it is swallowed.
            appendCodePoint(out, 0xFFFD);
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(n);
        if (cp == '\r') {
            // A CR followed by LF is a single line break, so the LF is skipped; a lone CR becomes
            // a line feed too.
            if (i < text.size() && text[i] == '\n') ++i;
            out += '\n';
        } else if (cp == '\t') {
            out += ' ';
        } else if (cp == '\n' || !(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) {
            appendCodePoint(out, cp);
        }
    }
    return out;
}

// Lists the byte offsets between user-visible characters, ascending, from 0 to the text size; an
// empty text gives just 0. An "e" with a two-byte combining accent followed by "x" gives 0, 3, 4,
// so the accent can't be parted from its letter.
std::vector<std::size_t> characterBoundaries(const std::string& text) {
    std::vector<std::size_t> out{0};
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_int32_t previous = -1, state = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        // Cleaned text has no broken sequence; should one slip in, it is a character alone.
        if (n <= 0) n = 1, cp = 0xFFFD, previous = -1;
        // The state carries over from pair to pair, since some breaks depend on more than two code
        // points, such as flags made of paired regional indicators.
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, cp, &state))
            out.push_back(i);
        // Past the start, only a broken byte arrives here with previous reset, and this puts a
        // boundary before it.
        if (previous < 0 && i > 0) out.push_back(i);
        previous = cp;
        i += static_cast<std::size_t>(n);
    }
    if (!text.empty()) out.push_back(text.size());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TextEditState::TextEditState(std::string_view text, std::size_t maxBytes) : maxBytes_(maxBytes) {
    // Going through insert() means the initial text is cleaned and limited like typed text.
    insert(text);
}

bool TextEditState::insert(std::string_view typed) {
    std::string clean = cleanEditableText(typed);
    // Tested before subtracting, as the unsigned difference would wrap round to a huge room if the
    // text were over the limit.
    const std::size_t room = maxBytes_ > text_.size() ? maxBytes_ - text_.size() : 0;
    // The limit is in bytes but the cut falls between characters: with room for 4, "ab" plus a
    // three-byte character keeps only "ab".
    if (clean.size() > room) clean.resize(snap(characterBoundaries(clean), room, false));
    if (clean.empty()) return false;
    text_.insert(caret_, clean);
    // Typed before a combining mark, the new letter joins it: the caret goes past both.
    caret_ = snap(characterBoundaries(text_), caret_ + clean.size(), true);
    return true;
}

bool TextEditState::backspace() {
    if (caret_ == 0) return false;
    // One byte back lies inside the previous character, and snapping down finds its start. With
    // the caret at 3 after an accented "e" of three bytes, offset 2 snaps to 0 and all three go.
    const std::size_t from = snap(characterBoundaries(text_), caret_ - 1, false);
    text_.erase(from, caret_ - from);
    caret_ = from;
    return true;
}

bool TextEditState::deleteForward() {
    if (caret_ >= text_.size()) return false;
    // The mirror of backspace(): one byte on, snapped up, is the end of the next character. The
    // caret stays where it is.
    const std::size_t to = snap(characterBoundaries(text_), caret_ + 1, true);
    text_.erase(caret_, to - caret_);
    return true;
}

bool TextEditState::left() {
    if (caret_ == 0) return false;
    caret_ = snap(characterBoundaries(text_), caret_ - 1, false);
    return true;
}

bool TextEditState::right() {
    if (caret_ >= text_.size()) return false;
    caret_ = snap(characterBoundaries(text_), caret_ + 1, true);
    return true;
}

void TextEditState::setCaret(std::size_t offset) {
    // An offset past the end becomes the end, and one inside a character moves to that character's
    // start.
    caret_ = snap(characterBoundaries(text_), std::min(offset, text_.size()), false);
}

// Splits the text into rows given as byte ranges, the end excluded. At a soft break the next row
// begins where the last one ended; at a line feed it begins one byte later, since the feed belongs
// to no row. caretRow() relies on that difference. Every paragraph gives at least one row, so an
// empty text gives 0–0 and "ab" with a line feed gives 0–2 and 3–3.
std::vector<EditRow> wrapEditRows(const std::string& text, double width,
                                  const LineMeasure& measure) {
    std::vector<EditRow> rows;
    const std::vector<std::size_t> bounds = characterBoundaries(text);
    auto fits = [&](std::size_t begin, std::size_t end) {
        return end <= begin || measure(text.substr(begin, end - begin)) <= width;
    };
    std::size_t paragraph = 0;
    while (true) {
        const std::size_t feed = text.find('\n', paragraph);
        const std::size_t end = feed == std::string::npos ? text.size() : feed;
        std::size_t rowBegin = paragraph, pos = paragraph;
        while (pos < end) {
            std::size_t wordEnd = pos;
            while (wordEnd < end && text[wordEnd] != ' ') ++wordEnd;
            std::size_t tokenEnd = wordEnd;
            while (tokenEnd < end && text[tokenEnd] == ' ') ++tokenEnd;
            // Only the word has to fit, not the spaces after it, so trailing spaces hang over the
            // edge instead of opening a row.
            if (fits(rowBegin, wordEnd)) {
                pos = tokenEnd;
                continue;
            }
            // The same word is then tried again from the start of the new row. With room for five
            // equal characters, "ab cdef" gives rows 0–3 and 3–7.
            if (rowBegin < pos) {
                // The word goes down to a row of its own.
                rows.push_back({rowBegin, pos});
                rowBegin = pos;
                continue;
            }
            // A word wider than the row: as many of its characters as fit, at least one.
            auto it = std::upper_bound(bounds.begin(), bounds.end(), pos);
            // The last boundary is the text size, beyond pos, so one is always found. Taking it
            // without measuring moves pos on even in a very narrow box, where the loop would
            // otherwise never end.
            std::size_t cut = *it;
            for (++it; it != bounds.end() && *it <= wordEnd && fits(rowBegin, *it); ++it) cut = *it;
            rows.push_back({rowBegin, cut});
            rowBegin = pos = cut;
        }
        rows.push_back({rowBegin, end});
        if (feed == std::string::npos) break;
        // When the feed is the last byte, this equals the text size and the next pass adds the
        // empty row the caret needs there.
        paragraph = feed + 1;
    }
    return rows;
}

// With rows 0–3 and 3–7 a caret at 3 is on the second row; with 0–2 and 3–3 a caret at 2 stays on
// the first.
std::size_t caretRow(const std::vector<EditRow>& rows, std::size_t caret) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (caret > rows[i].end) continue;
        // At a soft break the caret begins the next row.
        if (caret == rows[i].end && i + 1 < rows.size() && rows[i + 1].begin == caret) continue;
        return i;
    }
    return rows.empty() ? 0 : rows.size() - 1;
}

TextBox::TextBox(Game& game, TextBoxStyle style, std::string_view text)
    : Node(Kind::Group), game_(game), style_(std::move(style)), edit_(text, style_.maxBytes) {
    // A height of zero or less asks for the default: size 20 gives 25.
    if (style_.lineHeight <= 0) style_.lineHeight = 1.25 * style_.size;
    name = "textbox";
}

void TextBox::build() {
    // The whole box takes touches, also where no character is drawn.
    NodePtr pad = newRect(this, style_.width / 2, style_.height / 2, style_.width, style_.height);
    pad->name = "textbox.area";
    pad->alpha = 0;
    pad->isHitTestable = true;
    pad->isFocusable = true;
    pad->setTouchListener([this](const TouchEvent& e) {
        if (e.phase == TouchPhase::Ended) {
            focus();
            caretFromPoint(e.x, e.y);
        }
        return true;
    });
    // From here on the text's own area: the box less its inset.
    NodePtr group = newGroup(this);
    group->name = "textbox.rows";
    group->x = group->y = style_.inset;
    textW_ = std::max(1.0, style_.width - 2 * style_.inset);
    textH_ = std::max(1.0, style_.height - 2 * style_.inset);
    group->clip = Rect{0, 0, textW_, textH_};
    rowsGroup_ = group;
    layout();
}

TextBox::~TextBox() = default;

void TextBox::layout() {
    auto group = rowsGroup_.lock();
    // Before build() there is no group to fill.
    if (!group) return;
    Resources& res = game_.res();
    const std::string& text = edit_.text();
    const auto measure = [&](const std::string& s) {
        return res.measureText(s, style_.font, style_.size).x;
    };
    rows_ = wrapEditRows(text, textW_, measure);

    // Keep the caret's row in view.
    const double lh = style_.lineHeight;
    const std::size_t row = caretRow(rows_, edit_.caret());
    const double rowTop = static_cast<double>(row) * lh;
    // Scrolls just far enough: with rows 20 high and an area of 50, a caret on row 3 spans 60 to
    // 80 and needs a scroll of 30. The clamp below pulls the view back when the text has become
    // shorter.
    if (rowTop < scroll_) scroll_ = rowTop;
    if (rowTop + lh > scroll_ + textH_) scroll_ = rowTop + lh - textH_;
    const double contentH = static_cast<double>(rows_.size()) * lh;
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, contentH - textH_));

    // Each character is a text object of its own, placed at the width of what comes before it
    // on its row: the textures are one per character ever typed, not one per edit of a row.
    // Only rows in view get objects.
    while (group->numChildren() > 0) group->child(0)->removeSelf();
    const std::vector<std::size_t> bounds = characterBoundaries(text);
    // Half the space between row height and text height, which centres the text in its row.
    const double descentPad = (lh - res.measureText("", style_.font, style_.size).y) / 2;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const double top = static_cast<double>(r) * lh - scroll_;
        // A row partly in view is still drawn, and the group's clip cuts off the rest.
        if (top + lh < 0 || top > textH_) continue;
        const EditRow& er = rows_[r];
        auto it = std::lower_bound(bounds.begin(), bounds.end(), er.begin);
        for (; it != bounds.end() && *it < er.end; ++it) {
            // A boundary below the row's end has a successor, because the text size closes the
            // list.
            const std::size_t next = std::min(*std::next(it), er.end);
            const std::string ch = text.substr(*it, next - *it);
            if (ch == " ") continue;
            const double x = measure(text.substr(er.begin, *it - er.begin));
            auto t = newText(res, group.get(), ch, x, top + descentPad, style_.font, style_.size);
            t->name = "textbox.char";
            t->anchorX = 0;
            t->anchorY = 0;
            t->tint = style_.ink;
        }
    }
    // Clearing the group removed the old caret as well, so each layout makes a new one.
    NodePtr caret = newRect(group.get(), 0, 0, kCaretWidth, lh * 0.8);
    caret->name = "textbox.caret";
    caret->tint = style_.caretColor;
    caret->isVisible = focused();
    caretNode_ = caret;
    placeCaret();
}

void TextBox::placeCaret() {
    auto caret = caretNode_.lock();
    if (!caret || rows_.empty()) return;
    const std::size_t row = caretRow(rows_, edit_.caret());
    const EditRow& er = rows_[row];
    const std::string before =
        edit_.text().substr(er.begin, std::min(edit_.caret(), er.end) - er.begin);
    const double x = game_.res().measureText(before, style_.font, style_.size).x;
    // Spaces hanging past the edge keep the caret inside the box.
    caret->x = std::min(x, textW_ - kCaretWidth) + kCaretWidth / 2;
    caret->y = static_cast<double>(row) * style_.lineHeight - scroll_ + style_.lineHeight / 2;
    if (focused()) {
        // Takes the caret's top from the rows group to the box by adding the inset, before the
        // box's transform maps it outwards.
        Point a{caret->x + style_.inset, caret->y - style_.lineHeight / 2 + style_.inset};
        const Affine t = worldTransform();
        const Point w = t.apply(a.x, a.y);
        game_.rt.setTextInputArea(Rect{w.x, w.y, 1, style_.lineHeight});
    }
}

void TextBox::edited() {
    layout();
    if (onChange) onChange(edit_.text());
}

void TextBox::caretFromPoint(double x, double y) {
    Point local;
    if (rows_.empty() || !canvasToLocal(x, y, local)) return;
    local.x -= style_.inset;
    local.y -= style_.inset;
    const double rowF = std::floor((local.y + scroll_) / style_.lineHeight);
    // A touch above the text picks the first row, one below it the last.
    const std::size_t row =
        static_cast<std::size_t>(std::clamp(rowF, 0.0, static_cast<double>(rows_.size() - 1)));
    const EditRow& er = rows_[row];
    const std::string& text = edit_.text();
    const std::vector<std::size_t> bounds = characterBoundaries(text);
    // The boundary nearest to the touch on that row.
    std::size_t best = er.begin;
    // The row's start, at width 0, is the first candidate. With boundaries at 0, 10 and 20, a
    // touch at 14 leaves gaps of 14, 4 and 6 and picks the one at 10; a tie keeps the earlier.
    double bestGap = std::abs(local.x);
    for (auto it = std::upper_bound(bounds.begin(), bounds.end(), er.begin);
         it != bounds.end() && *it <= er.end; ++it) {
        const double w =
            game_.res()
                .measureText(text.substr(er.begin, *it - er.begin), style_.font, style_.size)
                .x;
        if (std::abs(local.x - w) < bestGap) bestGap = std::abs(local.x - w), best = *it;
    }
    edit_.setCaret(best);
    layout();
}

void TextBox::focus() {
    if (focused() || isRemoved()) return;
    std::weak_ptr<Node> self = weak_from_this();
    keyListener_ = game_.stage().addKeyListener(self, [self](const KeyEvent& e) {
        auto box = std::static_pointer_cast<TextBox>(self.lock());
        // An alert over the box is answered first; its keys go on to it.
        if (!box || shownAlertPanel(box->game_)) return false;
        // The player has moved the keyboard's focus ring to another control (the post
        // button): the keys that move and press the ring are the ring's.
        KeyFocus& ring = box->game_.stage().keyFocus();
        if (!e.key.empty() && ring.ringShown() && ring.focused() && !ring.focusIsIn(*box))
            return false;
        return box->handleKey(e);
    });
    restartBlink();
    placeCaret();
}

void TextBox::restartBlink() {
    // A caret that moved or typed shows at once, and only then blinks again.
    cancelTimer(blink_);
    if (auto caret = caretNode_.lock()) caret->isVisible = true;
    blink_ = every(kBlinkMs, [this] {
        if (auto caret = caretNode_.lock()) caret->isVisible = !caret->isVisible;
    });
}

void TextBox::blur() {
    if (!focused()) return;
    game_.stage().removeKeyListener(keyListener_);
    keyListener_ = 0;
    cancelTimer(blink_);
    if (auto caret = caretNode_.lock()) caret->isVisible = false;
    game_.rt.setTextInputArea(std::nullopt);
}

// Takes typed text, which comes with an empty key name, and named editing keys. True means the box
// used the event; an unknown key gives false.
bool TextBox::handleKey(const KeyEvent& e) {
    if (!focused()) return false;
    if (e.key.empty()) {
        if (edit_.insert(e.text)) edited();
        restartBlink();
        // Typed text belongs to the box even when it is full or was only control characters.
        return true;
    }
    const std::string& k = e.key;
    bool changed = false, moved = false;
    if (k == "backspace") {
        changed = edit_.backspace();
    } else if (k == "delete") {
        changed = edit_.deleteForward();
    } else if (k == "return") {
        // A line break goes through insert(), so it counts towards the byte limit too.
        changed = edit_.insert("\n");
    } else if (k == "left") {
        moved = edit_.left();
    } else if (k == "right") {
        moved = edit_.right();
    } else if (k == "home" || k == "end") {
        // rows_ matches the text here because edits are followed by a layout, and it holds at
        // least one row once the box is built.
        const EditRow& er = rows_[caretRow(rows_, edit_.caret())];
        edit_.setCaret(k == "home" ? er.begin : er.end);
        moved = true;
    } else if (k == "space") {
        // The system sends the space again as typed text, which types it.
        return true;
    } else {
        return false;
    }
    if (changed) {
        edited();
    } else if (moved) {
        // Moving the caret doesn't alter the rows but may take it out of view, so the scroll has
        // to be worked out again.
        layout();
    }
    restartBlink();
    return true;
}

std::shared_ptr<TextBox> createTextBox(Game& game, Node* parent, double x, double y,
                                       std::string_view text, const TextBoxStyle& style) {
    auto box = std::make_shared<TextBox>(game, style, text);
    // Runs after make_shared because an object has no shared owner yet inside its constructor.
    box->build();
    box->x = x;
    box->y = y;
    // Without a parent the returned pointer is what keeps the box alive.
    if (parent) parent->insert(box);
    return box;
}

}  // namespace kb
