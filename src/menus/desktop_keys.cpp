#include "menus/desktop_keys.h"

#include <memory>

#include "content/language_choice.h"
#include "frame/game.h"
#include "play/question_screen.h"
#include "play/top_bar.h"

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

bool typeOne(Game& game, const std::string& ch) {
    QuestionScreen* q = currentQuestionScreen(game);
    // Letters belong to the puzzle, never to a menu lying over it.
    if (!q || overlayOpen(game)) return false;
    return q->typeLetter(ch);
}

}  // namespace

bool routeDesktopKey(Game& game, const KeyEvent& e) {
    if (e.key.empty()) {
        bool any = false;
        for (const std::string& ch : utf8Chars(e.text))
            if (ch != " ") any = typeOne(game, ch) || any;
        return any;
    }
    const std::string& k = e.key;
    if (k == "escape") {
        if (closeLanguageChooser(game)) return true;
        TopBar* bar = topBar(game);
        if (!bar) return false;
        if (overlayOpen(game)) return bar->pressButton("close");
        return bar->pressButton("back");
    }
    if (overlayOpen(game)) return false;
    QuestionScreen* q = currentQuestionScreen(game);
    if (k == "backspace") return q && q->takeBackLastLetter();
    if (k == "return") return q && q->pressNextWord();
    if (isLetterKeyName(k)) return typeOne(game, k);
    return false;
}

void installDesktopKeys(Game& game, const NodeRef& owner) {
    // The frame and letter of the last letter key, so the text the windowed runtime sends
    // right after it for the same press is not typed a second time.
    auto last = std::make_shared<std::pair<uint64_t, std::string>>(~0ull, "");
    game.stage().addKeyListener(owner, [&game, last](const KeyEvent& e) {
        const uint64_t frame = game.timer().frame();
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
