/*
 * Runs the hint controls of the question screen: the bomb and reveal buttons, the two side
 * buttons, the bonus badge and a timer that draws attention to the hints. A release on a hint
 * button checks the stock, then either uses the hint or opens the coins alert. Using one takes
 * keys from the back of the keyboard's lists of surplus or correct letters, charges the player
 * store and moves tiles on the answer row. Those lists are the shared state: once one runs out,
 * its button is hidden. Callbacks hold the screen and buttons weakly, since either may be gone
 * when they run.
 */
#include "play/hints.h"

#include <algorithm>
#include <cstdlib>

#include "content/lang.h"
#include "core/game.h"
#include "core/seams.h"
#include "play/answer_row.h"
#include "play/keyboard.h"
#include "play/question_screen.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/effects.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"
#include "toolkit/sparkles.h"

namespace kb {

namespace {
constexpr double kHintW = 98, kHintH = 40;
constexpr double kSideW = 41, kSideH = 58;
constexpr double kHintY = 456, kSideY = 228;

// The base class hands back a pointer to its own type, hence the cast. The screen must already be
// owned by a shared pointer when this is called.
std::shared_ptr<QuestionScreen> screenOf(QuestionScreen& s) {
    return std::static_pointer_cast<QuestionScreen>(s.shared_from_this());
}

// The answer position holding the tile that came from `key`, or nullptr.
AnswerPosition* positionHolding(QuestionScreen& screen, const std::shared_ptr<LetterKey>& key) {
    // The match is by key identity, not by letter, so two keys with the same letter are never
    // confused.
    auto row = screen.wc.lock();
    if (!row) return nullptr;
    for (auto& p : row->positions) {
        auto tile = p->childTile.lock();
        if (tile && tile->originalTile.lock() == key) return p.get();
    }
    return nullptr;
}

// Does nothing for a null position, an empty one or a tile without a remover, so callers can pass
// a search result straight in. The local pointer keeps the tile alive while its remover detaches
// it.
void removeTileOf(AnswerPosition* pos, bool restore) {
    if (!pos) return;
    if (auto tile = pos->childTile.lock(); tile && tile->tileSelfRemover)
        tile->tileSelfRemover(restore);
}

// Needs a non-empty wrongLetters; useBomb checks that before each call. The key leaves the list
// first, so no later bomb can pick it again.
void removeOneSurplusKey(Game& game, QuestionScreen& screen, Keyboard& board) {
    auto key = board.wrongLetters.back();
    board.wrongLetters.pop_back();
    if (!key->hidden()) {
        SparkePopOptions sp;
        // The burst goes into the keyboard, so the key's own coordinates place it without
        // conversion.
        sp.x = key->x;
        sp.y = key->y;
        sp.size = 4;
        sp.time = 200;
        sp.color = Color::rgb(255, 255, 255);
        if (auto burst = createSparkePop(game, sp)) board.insert(burst);
        key->hide();
        return;
    }
    // Its letter is on the answer row: that tile goes, and the key stays away for good.
    removeTileOf(positionHolding(screen, key), false);
}

// Puts the last key of correctTiles on the leftmost matching place that no reveal has used. The
// list must not be empty, which useReveal checks.
void revealOneLetter(Game& game, QuestionScreen& screen, Keyboard& board) {
    auto row = screen.wc.lock();
    if (!row) return;
    auto key = board.correctTiles.back();
    board.correctTiles.pop_back();
    AnswerPosition* target = nullptr;
    for (auto& p : row->positions) {
        // The mark separates repeated letters. With two places expecting A, the first reveal takes
        // the left one and the second, finding it marked, takes the right one.
        if (p->value == key->value && !p->isUsedBySpecial) {
            target = p.get();
            break;
        }
    }
    if (!target) {
        // Cannot happen with a keyboard built from the answer; keep the key usable.
        game.print("reveal: no place left for " + key->value);
        return;
    }
    target->isUsedBySpecial = true;
    // The key may already be on the row, perhaps in the wrong place. Removing its tile with
    // restore brings the key back, so the key is hidden after this step and not before.
    removeTileOf(positionHolding(screen, key), true);
    key->hide();
    // Whatever tile the player had put on the target gives way, and its key returns to the
    // keyboard.
    removeTileOf(target, true);
    screen.inputLetter(key->value, key, target->number);
}

// A pressed look for a plain button: 2 points down while the finger is on it.
void attachPress(const NodePtr& node, double homeY, std::function<bool()> enabled,
                 std::function<void()> onRelease) {
    NodeRef ref = node;
    node->isFocusable = true;
    // The listener belongs to the node, so it refers back to it weakly; a shared pointer here
    // would form a cycle that keeps the node alive.
    node->setTouchListener([ref, homeY, enabled, onRelease](const TouchEvent& e) {
        auto n = ref.lock();
        if (!n) return false;
        // While disabled, the touch is still reported as handled, but nothing moves and no action
        // runs.
        if (!enabled()) return true;
        if (e.phase == TouchPhase::Began) {
            n->y = homeY + 2;
        } else if (e.phase == TouchPhase::Ended) {
            // The action may remove the button's whole screen. The pointer locked above keeps the
            // node valid for the line that follows.
            onRelease();
            n->y = homeY;
        } else {
            n->y = homeY;
        }
        return true;
    });
}

NodePtr sideButton(Game& game, const std::string& type, bool mirrored) {
    NodePtr img =
        newImageRect(game.res(), nullptr, "images/hintshare_" + type + ".png", kSideW, kSideH);
    if (!img) img = newRect(nullptr, 0, 0, kSideW, kSideH);
    img->name = "sidebutton_" + type;
    // Negating the scale flips the picture and keeps whatever size the scale already carried.
    if (mirrored) img->xScale = -img->xScale;
    // The button is placed by its centre, flush with its edge of the screen: 41 / 2 = 20.5 from
    // the left when mirrored, the same distance from the right otherwise.
    img->x = mirrored ? kSideW / 2 : game.device.sw - kSideW / 2;
    img->y = kSideY;
    Game* g = &game;
    // These buttons are always enabled, unlike the hint buttons, which wait for the screen's
    // canPressButtons.
    attachPress(
        img, kSideY, [] { return true; },
        [g, type] {
            playButtonSound(*g);
            showCoinsAlert(*g, "gamescreen_" + type);
        });
    return img;
}

}  // namespace

HintButton::HintButton(Game& game, std::string type)
    : Node(Kind::Group), hintType(std::move(type)), game_(game) {
    name = "hint_" + hintType;
    NodePtr img =
        newImageRect(game.res(), this, "images/hint_" + hintType + ".png", kHintW, kHintH);
    if (!img) img = newRect(this, 0, 0, kHintW, kHintH);
    img->name = "hintimage";
    updateValue();
}

void HintButton::updateValue() {
    // The text is rebuilt on every call, because the number and the buy-more words differ in size;
    // the old one must go first or both would show.
    if (auto old = count_.lock()) old->removeSelf();
    // Without a player store the amount stays 0 and the button shows the buy-more text.
    std::int64_t amount = 0;
    if (game_.db) amount = hintType == "bomb" ? game_.db->getBombs() : game_.db->getReveals();
    std::shared_ptr<TextNode> text;
    if (amount > 0) {
        text = newText(game_.res(), this, std::to_string(amount), 0, 0,
                       game_.options.tables().tileFont, 20);
    } else {
        const std::string more = game_.lang ? game_.lang->get("hints_buymore") : "hints_buymore";
        text = newText(game_.res(), this, more, 0, 0, game_.options.tables().tileFont, 18);
    }
    text->name = "hintcount";
    // Anchored at its right end, 98 / 2 - 10 = 39 to the right of the button's centre, so longer
    // texts grow leftwards; the scaling below limits them to a width of 50.
    text->anchorX = 1;
    text->anchorY = 0.5;
    text->x = kHintW / 2 - 10;
    text->y = 0;
    scaleToBox(text.get(), 50, std::nullopt);
    count_ = text;
}

void HintButton::hide() {
    hidden_ = true;
    alpha = 0;
}

void HintRow::cancelAttentionTimer() {
    // Zero means no timer, so calling this again does nothing.
    if (hintpopper) cancelTimer(hintpopper);
    hintpopper = 0;
}

// Charges one bomb use, however many keys it removes, and leaves the stock check to its caller.
// The event is sent even when there is nothing to remove, but the charge and the sound come only
// after that check.
void useBomb(Game& game, QuestionScreen& screen) {
    trackEvent(game, "bomb", "hint");
    auto board = screen.kb.lock();
    if (!board || board->wrongLetters.empty()) return;
    if (game.db) game.db->changeBombs(-game.options.tables().hintBombCost);
    playFX(game, "bomb_letter");
    // The list can run out before the configured amount: with an amount of 3 and two surplus keys
    // left, two go.
    for (int i = 0; i < game.options.tables().bombRemoveAmount && !board->wrongLetters.empty(); ++i)
        removeOneSurplusKey(game, screen, *board);
    if (board->wrongLetters.empty())
        if (auto row = screen.hg.lock())
            if (auto b = row->hintButtons["bomb"]) b->hide();
}

// Works like useBomb but places exactly one letter per use. With no board or no correct key left
// it returns before the sound and the charge.
void useReveal(Game& game, QuestionScreen& screen) {
    trackEvent(game, "reveal", "hint");
    auto board = screen.kb.lock();
    if (!board || board->correctTiles.empty()) return;
    playFX(game, "reveal_letter");
    if (game.db) game.db->changeReveals(-game.options.tables().hintRevealCost);
    revealOneLetter(game, screen, *board);
    if (board->correctTiles.empty())
        if (auto row = screen.hg.lock())
            if (auto b = row->hintButtons["reveal"]) b->hide();
}

std::shared_ptr<HintRow> createHintRow(Game& game, QuestionScreen& screen) {
    auto row = std::make_shared<HintRow>(game);
    row->name = "hintrow";
    std::weak_ptr<QuestionScreen> screenRef = screenOf(screen);
    Game* g = &game;

    for (const std::string& type : game.options.tables().hintTypes) {
        // Other types in the configuration are skipped, since only these two have an action below.
        if (type != "reveal" && type != "bomb") continue;
        auto button = std::make_shared<HintButton>(game, type);
        // The bomb's centre is 58 from the right edge; half its width of 98 is 49, which leaves a
        // margin of 9.
        button->x = type == "reveal" ? game.device.cx : game.device.sw - 58;
        button->y = button->homeY = kHintY;
        std::weak_ptr<HintButton> buttonRef = button;
        attachPress(
            button, kHintY,
            [screenRef] {
                auto s = screenRef.lock();
                return s && s->canPressButtons;
            },
            [g, screenRef, buttonRef, type] {
                // Both are locked for the whole action, so neither can vanish between using the
                // hint and refreshing its count.
                auto s = screenRef.lock();
                auto b = buttonRef.lock();
                if (!s || !b) return;
                const int stock =
                    type == "bomb" ? g->options.bombsAmount() : g->options.revealAmount();
                if (stock > 0) {
                    if (type == "bomb")
                        useBomb(*g, *s);
                    else
                        useReveal(*g, *s);
                    // Using a hint changes only the store, so the number on the button has to be
                    // refreshed here.
                    b->updateValue();
                } else {
                    showCoinsAlert(*g, type + "hint");
                }
            });
        row->insert(button);
        row->hintButtons[type] = button;
    }

    NodePtr right = sideButton(game, "shop", false);
    row->insert(right);
    row->rightSideButton = right;
    NodePtr left = sideButton(game, "free", true);
    row->insert(left);
    row->leftSideButton = left;

    if (auto value = bonusActionsAvailable(game)) {
        // The badge shows a count; a short text from the configuration replaces its number.
        char* end = nullptr;
        const long count = std::strtol(value->c_str(), &end, 10);
        // The whole text must be a number: "3" counts, "3x" stops at the x and is shown as text.
        // The test for empty is needed because parsing an empty text also ends at its terminator.
        const bool numeric = !value->empty() && end && *end == '\0';
        NodePtr circle = createPingCirlce(game, numeric ? static_cast<int>(count) : 0);
        if (circle && !numeric) {
            for (auto& c : circle->children())
                if (auto* t = dynamic_cast<TextNode*>(c.get())) t->setText(*value);
        }
        if (circle) {
            // Near the left button's upper right corner: x = 20.5 + 20.5 - 4 = 37, y = 228 - 29 +
            // 8 = 207.
            circle->x = left->x + kSideW / 2 - 4;
            circle->y = left->y - kSideH / 2 + 8;
            circle->name = "pingcircle";
            row->insert(circle);
            row->pingCircle = circle;
        }
    }

    // The callback uses a plain pointer to the row, so the timer must never outlive it; that is
    // why it is started on the row itself.
    HintRow* r = row.get();
    row->hintpopper = row->every(
        7000,
        [g, r] {
            // Once the main menu is showing, the timer stops itself at its next tick.
            if (g->options.currentSlideType == SlideType::mainMenu) {
                r->cancelAttentionTimer();
                return;
            }
            // Hidden buttons pop too, invisibly.
            if (auto b = r->hintButtons["reveal"]) popEffect(*g, b.get(), 100);
            if (auto b = r->hintButtons["bomb"]) popEffect(*g, b.get(), 200);
        },
        0, Lifetime::view);
    return row;
}

// Finds the hint row of the question screen now on stage; null when there is no such screen, it is
// off stage or its row is gone. The result is a borrowed pointer: use it at once and don't store
// it.
HintRow* hintButtonHolder(Game& game) {
    QuestionScreen* screen = currentQuestionScreen(game);
    if (!screen || !screen->isOnStage()) return nullptr;
    auto row = screen->hg.lock();
    return row ? row.get() : nullptr;
}

}  // namespace kb
