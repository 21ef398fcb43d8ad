#include "menus/desktop_keys.h"

#include <memory>
#include <optional>

#include "content/lang.h"
#include "core/game.h"
#include "engine/key_focus.h"
#include "menus/language_choice.h"
#include "play/answer_row.h"
#include "play/keyboard.h"
#include "play/photo_frames.h"
#include "play/question_screen.h"
#include "play/top_bar.h"
#include "social/social_panel.h"
#include "toolkit/alert_panel.h"
#include "toolkit/modal_queue.h"

namespace kb {

namespace {

// Splits UTF-8 text into characters (a broken byte stands alone, never read past the end).
std::vector<std::string> utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xE  ? 3
                   : (c >> 3) == 0x1E ? 4
                                      : 1;
        if (i + n > s.size()) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

bool isLetterKeyName(const std::string& k) {
    if (k.size() != 1) return false;
    const unsigned char c = static_cast<unsigned char>(k[0]);
    return std::isalnum(c) != 0;
}

// Whether a finger at the centre of `target` would reach it: the topmost object taking
// touches there is the target or lies inside it. So a key never presses what a tap could not,
// such as the keyboard under the first-play tutorial.
bool reachable(Game& game, const Node& target) {
    const Rect b = target.contentBounds();
    const std::vector<Node*> hits = game.stage().hitTest(b.x + b.w / 2, b.y + b.h / 2);
    if (hits.empty()) return false;
    for (const Node* n = hits.front(); n; n = n->parent())
        if (n == &target) return true;
    return false;
}

bool typeOne(Game& game, const std::string& ch) {
    QuestionScreen* q = currentQuestionScreen(game);
    // Letters belong to the puzzle, never to a menu lying over it.
    if (!q || overlayOpen(game)) return false;
    auto board = q->kb.lock();
    if (!board) return false;
    // The key the screen would press: the first visible one with this letter; where no key
    // has it, the first whose letter is it with an accent (a plain keyboard types "e" for the
    // key showing "É").
    const std::string wanted = makeUppercase(ch);
    for (const auto& key : board->keys) {
        if (key->hidden() || makeUppercase(key->value) != wanted) continue;
        return reachable(game, *key) && q->typeLetter(ch);
    }
    const std::string plain = foldedLetters(ch);
    if (plain.empty()) return false;
    for (const auto& key : board->keys) {
        if (key->hidden() || foldedLetters(key->value) != plain) continue;
        return reachable(game, *key) && q->typeLetter(key->value);
    }
    return false;
}

bool takeBackOne(Game& game) {
    QuestionScreen* q = currentQuestionScreen(game);
    auto row = q ? q->wc.lock() : nullptr;
    if (!row) return false;
    // The tile the screen would take back: the rightmost placed letter that is not locked.
    for (auto it = row->positions.rbegin(); it != row->positions.rend(); ++it) {
        auto tile = (*it)->childTile.lock();
        if (!tile || tile->locked || !tile->hasTouchListener()) continue;
        return reachable(game, *tile) && q->takeBackLastLetter();
    }
    return false;
}

std::optional<FocusMove> focusMoveOf(const std::string& k) {
    if (k == "tab") return FocusMove::next;
    if (k == "shift+tab") return FocusMove::previous;
    if (k == "left") return FocusMove::left;
    if (k == "right") return FocusMove::right;
    if (k == "up") return FocusMove::up;
    if (k == "down") return FocusMove::down;
    return std::nullopt;
}

}  // namespace

bool routeDesktopKey(Game& game, const KeyEvent& e) {
    // The focus ring comes first, over modals too: Tab, Shift-Tab and the arrows move it
    // (held, they keep moving), and while it shows Enter and Space press the control it is
    // on, through that control's own touch path, once per press.
    KeyFocus& focus = game.stage().keyFocus();
    if (const auto m = focusMoveOf(e.key)) return focus.move(*m);
    if ((e.key == "return" || e.key == "space") && focus.ringShown() && focus.focused())
        return e.repeat || focus.press();
    // The open modal (a promotion, the rating prompt, an alert) has Escape and Return first.
    if (routeModalKey(game, e)) return true;
    // An open alert is modal: it takes every key.
    if (alertPanelKey(game, e)) return true;
    // So is a panel of the social gateway (the device log-in's code, the post dialog).
    if (socialPanelKey(game, e)) return true;
    // A held key acts once: one letter, one Escape, one next word. Only Backspace repeats, so
    // a held Backspace clears the row as it would in a text field.
    if (e.repeat && e.key != "backspace") return false;
    if (e.key.empty()) {
        bool any = false;
        for (const std::string& ch : utf8Chars(e.text))
            if (ch != " ") any = typeOne(game, ch) || any;
        return any;
    }
    const std::string& k = e.key;
    if (k == "escape") {
        // The innermost thing first: the chooser over the settings menu, an overlay over the
        // puzzle, a zoomed photo over its screen; only then back to the main menu, which
        // would lose the letters placed.
        if (closeLanguageChooser(game)) return true;
        TopBar* bar = topBar(game);
        if (!bar) return false;
        if (overlayOpen(game)) return bar->pressButton("close");
        if (QuestionScreen* q = currentQuestionScreen(game); q && returnZoomedPhoto(*q))
            return true;
        return bar->pressButton("back");
    }
    if (overlayOpen(game)) return false;
    QuestionScreen* q = currentQuestionScreen(game);
    if (k == "backspace") return takeBackOne(game);
    if (k == "return") return q && q->pressNextWord();
    if (isLetterKeyName(k)) return typeOne(game, k);
    return false;
}

void installDesktopKeys(Game& game, const NodeRef& owner) {
    // The frame and letter of the last letter key, so the text the windowed runtime sends
    // right after it for the same press is not typed a second time.
    auto last = std::make_shared<std::pair<uint64_t, std::string>>(~0ull, "");
    game.stage().addKeyListener(owner, [&game, last](const KeyEvent& e) {
        const uint64_t frame = game.stage().frame();
        if (!e.key.empty() && isLetterKeyName(e.key)) {
            *last = {frame, e.key};
        } else if (e.key.empty() && last->first == frame) {
            std::string lower = e.text;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == last->second) {
                last->first = ~0ull;
                return true;
            }
        }
        return routeDesktopKey(game, e);
    });
}

}  // namespace kb
