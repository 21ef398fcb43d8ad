/*
 * Lays out the screen's letters as a grid of tappable keys and passes presses to the screen's
 * inputLetter. The letters are shuffled, planKeyboard marks the ones the answer needs, and its
 * indices become the two hint lists once the keys exist. Keys are hidden rather than removed:
 * inputLetter hides one when its letter goes up, and the tile's remover calls show and pop when it
 * comes back.
 */
#include "play/keyboard.h"

#include <algorithm>
#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "play/keyboard_letters.h"
#include "play/question_screen.h"
#include "toolkit/effects.h"
#include "toolkit/scaling.h"
#include "toolkit/shuffle.h"
#include "toolkit/sound.h"

namespace kb {

void LetterKey::hide() {
    hidden_ = true;
    alpha = 0;
}

void LetterKey::show() {
    hidden_ = false;
    alpha = 1;
}

void LetterKey::pop() {
    if (game_.options.reducedMotion) {
        highlightInPlace(this, 400);
        return;
    }
    // The scale drops at once so the tween has 0.2 to grow from; the reduced-motion branch returns
    // before this and leaves the scale alone.
    xScale = yScale = 0.2;
    TweenParams t;
    t.time = 400;
    t.easing = Easing::OutElastic;
    t.to.xScale = 1;
    t.to.yScale = 1;
    tween(t);
}

namespace {

std::shared_ptr<LetterKey> buildKey(Game& game, const PlannedKey& planned, int index) {
    auto key = std::make_shared<LetterKey>(game);
    key->name = "key";
    // The value keeps its case and just the label is capitalised, since checkIfDone compares the
    // joined values with the lower-case word.
    key->value = planned.value;
    key->isCorrect = planned.isCorrect;
    key->index = index;
    NodePtr img = newImageRect(game.res(), key.get(), "images/tile_white.png", kKeySize, kKeySize);
    if (!img) img = newRect(key.get(), 0, 0, kKeySize, kKeySize);
    img->name = "keybody";
    auto label =
        newText(game.res(), key.get(), makeUppercase(planned.value), 1, -2,
                game.options.tables().tileFont, std::floor(kKeySize * 0.55), 0, TextAlign::Center);
    label->anchorX = 0.5, label->anchorY = 0.5;
    scaleToBox(label.get(), kKeySize, kKeySize);
    label->tint = Color::rgb(0, 0, 0);
    label->alpha = 0.75;
    label->name = "keylabel";
    // Key 9 falls in column 2 of row 1, so x is 28 + 88 = 116 and y is 42.
    const int column = index % 7, row = index / 7;
    key->homeX = key->x = 28 + 44 * column;
    key->homeY = key->y = 42 * row;
    return key;
}

void attachKeyTouch(const std::shared_ptr<LetterKey>& key, QuestionScreen& screen) {
    std::weak_ptr<LetterKey> keyRef = key;
    std::weak_ptr<QuestionScreen> screenRef =
        std::static_pointer_cast<QuestionScreen>(screen.shared_from_this());
    key->isFocusable = true;
    key->setTouchListener([keyRef, screenRef](const TouchEvent& e) {
        auto k = keyRef.lock();
        auto s = screenRef.lock();
        if (!k || !s || k->hidden()) return false;
        if (!s->canAddLetters || !s->canPressButtons) return true;
        if (e.phase == TouchPhase::Began) {
            k->y = k->homeY + 2;
        } else if (e.phase == TouchPhase::Ended) {
            playFX(s->game, "tile_pressed");
            s->inputLetter(k->value, k);
            // Needed even when inputLetter has just hidden the key: show does not touch y, so the
            // key would come back 2 points low.
            k->y = k->homeY;
        } else {
            k->y = k->homeY;
        }
        return true;
    });
}

}  // namespace

std::shared_ptr<Keyboard> createKeyboard(Game& game, QuestionScreen& screen) {
    auto board = std::make_shared<Keyboard>();
    board->name = "keyboard";
    std::vector<std::string> shuffled = screen.letters;
    // planKeyboard keeps the order it is given, so the shuffle has to come first.
    shuffle(game, shuffled);
    KeyboardPlan plan = planKeyboard(shuffled, screen.wordArray);
    for (size_t i = 0; i < plan.keys.size(); ++i) {
        auto key = buildKey(game, plan.keys[i], static_cast<int>(i));
        attachKeyTouch(key, screen);
        board->insert(key);
        board->keys.push_back(key);
    }
    for (size_t i : plan.wrongLetters) board->wrongLetters.push_back(board->keys[i]);
    for (size_t i : plan.correctTiles) board->correctTiles.push_back(board->keys[i]);
    shuffle(game, board->wrongLetters);
    shuffle(game, board->correctTiles);

    // Bottom edge on the canvas bottom, centred on the keys actually built.
    if (!board->keys.empty()) {
        // Fourteen keys span x 5 to 315 and reach down to y 65, so the group moves to cx − 160 and
        // sh − 65. An empty board has no bounds to place.
        double minX = 1e9, maxX = -1e9, maxY = -1e9;
        for (auto& k : board->keys) {
            minX = std::min(minX, k->homeX - kKeySize / 2);
            maxX = std::max(maxX, k->homeX + kKeySize / 2);
            maxY = std::max(maxY, k->homeY + kKeySize / 2);
        }
        board->x = game.device.cx - (minX + maxX) / 2;
        board->y = game.device.sh - maxY;
    }
    return board;
}

}  // namespace kb
