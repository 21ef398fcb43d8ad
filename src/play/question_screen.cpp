#include "play/question_screen.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "content/lang.h"
#include "core/game.h"
#include "play/answer_row.h"
#include "play/feedback_mark.h"
#include "play/hints.h"
#include "play/keyboard.h"
#include "play/keyboard_letters.h"
#include "play/photo_frames.h"
#include "play/rank_rules.h"
#include "play/solve_rules.h"
#include "play/top_bar.h"
#include "play/tutorial.h"
#include "play/win_panel.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/effects.h"
#include "toolkit/sound.h"

namespace kb {

namespace {

// The black rim of the feedback word, in points of its 80-point text.
constexpr double kFeedbackOutline = 4;

std::string joined(const std::vector<std::string>& chars) {
    std::string s;
    for (auto& c : chars) s += c;
    return s;
}

// Needs a screen already held by a shared pointer, so it cannot be used from the constructor.
std::shared_ptr<QuestionScreen> selfOf(QuestionScreen& s) {
    return std::static_pointer_cast<QuestionScreen>(s.shared_from_this());
}

}  // namespace

QuestionScreen::QuestionScreen(Game& g, QuestionParams p)
    : Node(Kind::Group), game(g), params(std::move(p)) {}

void QuestionScreen::inputLetter(const std::string& value, const NodePtr& source,
                                 std::optional<int> position) {
    auto row = wc.lock();
    if (!row) return;
    AnswerPosition* target = position ? row->position(*position) : row->leftmostEmpty();
    // A full row takes no letter; the key keeps its place on the keyboard.
    if (!target) return;
    auto key = std::dynamic_pointer_cast<LetterKey>(source);
    if (key) key->hide();
    // A position given by a reveal has been cleared by it; should a tile still sit there,
    // it goes back to its key rather than disappearing under the new one.
    if (auto old = target->childTile.lock(); old && old->tileSelfRemover)
        old->tileSelfRemover(true);

    auto tile = createTile(game, value);
    tile->originalTile = source;
    tile->parentTile = std::static_pointer_cast<AnswerPosition>(target->shared_from_this());
    target->isEmpty = false;
    target->childTile = tile;
    target->tileValue = value;
    target->insert(tile);
    if (game.options.reducedMotion) {
        highlightInPlace(tile.get(), 400);
    } else {
        tile->xScale = tile->yScale = 0.2;
        TweenParams pop;
        pop.time = 400;
        pop.easing = Easing::OutElastic;
        pop.to.xScale = 1;
        pop.to.yScale = 1;
        tile->tween(pop);
    }

    std::weak_ptr<QuestionScreen> screenRef = selfOf(*this);
    std::weak_ptr<LetterTile> tileRef = tile;
    tile->tileSelfRemover = [screenRef, tileRef](bool restore) {
        auto s = screenRef.lock();
        auto t = tileRef.lock();
        if (!s || !t) return;
        auto pos = t->parentTile.lock();
        t->removeSelf();
        if (restore) {
            if (auto k = std::dynamic_pointer_cast<LetterKey>(t->originalTile.lock())) {
                k->show();
                k->pop();
            }
        }
        s->canAddLetters = true;
        if (pos && pos->childTile.lock() == t) {
            pos->childTile.reset();
            pos->isEmpty = true;
        }
    };

    if (position) {
        tile->lock();
    } else {
        tile->isFocusable = true;
        tile->setTouchListener([screenRef, tileRef](const TouchEvent& e) {
            auto s = screenRef.lock();
            auto t = tileRef.lock();
            if (!s || !t) return false;
            if (e.phase == TouchPhase::Ended && s->canPressButtons) {
                playFX(s->game, "tileback");
                t->tileSelfRemover(true);
            }
            return true;
        });
    }
    checkIfDone();
}

// Counts filled places, pre-filled ones included, against the whole answer: "ab cd" needs five,
// the space being one of them. The places are joined in row order, so the order of typing does not
// matter. Until the count fits, nothing happens.
void QuestionScreen::checkIfDone() {
    auto row = wc.lock();
    if (!row) return;
    std::string answer;
    size_t filled = 0;
    for (auto& p : row->positions) {
        if (p->isEmpty) continue;
        answer += p->tileValue;
        ++filled;
    }
    if (filled != wordArray.size()) return;
    // After a wrong answer this stays false until a tile is taken back, which stops further keys
    // from being used on a full row.
    canAddLetters = false;
    // Both sides are the catalogue's lower-case text; the capitals on the tiles are display.
    if (answer == params.word)
        rightAnswer();
    else
        wrongAnswer();
}

void QuestionScreen::rightAnswer() {
    trackEvent(game, "wonWord", "game");
    playFX(game, "correct_word");
    Game* g = &game;
    // Captures the game instead of the screen and runs with the view's lifetime, so the sound does
    // not depend on this screen.
    after(
        1000, [g] { playFX(*g, "win_screen"); }, Lifetime::view);

    // The rank-up and completion values were worked out when the screen was built; solvePuzzle
    // gets those, not fresh ones.
    SolvedPuzzle solved;
    solved.category = params.category;
    solved.number = params.number;
    solved.level = params.level;
    solved.categoryLength = params.categoryLength;
    solved.willRankUp = willRankUp;
    solved.categoryIsComplete = categoryIsComplete;
    paidLevelBonus =
        solvePuzzle(game.db.get(), game.options, solved, solvePostsFor(game)).paidLevelBonus;

    // From here on keys, tiles and photos swallow touches without acting, so the solved row stays
    // as it is.
    canPressButtons = false;
    updateRankBar(game);
    showFeedbackWord("word_correct");
    colorWave(true);
    const double n = static_cast<double>(wordArray.size());
    // Waits for the wave, which grows with the word: five characters give 40 × 5 + 800 = 1000 ms.
    winPanelTimer = after(40 * n + 800, [this] { showWinGroup(); });
}

void QuestionScreen::wrongAnswer() {
    playFX(game, "wrong_word");
    trackEvent(game, "wrongWord", "game");
    showFeedbackWord("word_wrong");
    colorWave(false);
    if (auto row = wc.lock()) shakeRow(game, *row);
}

void QuestionScreen::colorWave(bool right) {
    auto row = wc.lock();
    if (!row) return;
    const double n = static_cast<double>(row->positions.size());
    // Under reduced motion the wave is one highlight of the whole row, lit from the first
    // tile's start to the last tile's end, so the row is coloured exactly as long.
    const bool still = game.options.reducedMotion;
    for (auto& p : row->positions) {
        auto tile = p->childTile.lock();
        if (!tile) continue;
        NodePtr overlay = (right ? tile->green : tile->red).lock();
        if (!overlay) continue;
        overlay->cancelTweens();
        // In the wave each tile lights and goes out at its own place in the row; held still,
        // every tile lights with the first and goes out with the last.
        const double lightAt = still ? 1 : p->number;
        const double outAt = still ? n : p->number;
        TweenParams in;
        in.time = 80;
        in.delay = 40 * lightAt - 1;
        in.to.alpha = 1;
        overlay->tween(in);
        TweenParams out;
        out.time = 80;
        out.delay = 40 * n + 40 * outAt - 1;
        out.to.alpha = 0;
        overlay->tween(out);
    }
}

void QuestionScreen::showFeedbackWord(const std::string& textKey) {
    NodePtr group = newGroup(this);
    group->name = "feedbackword";
    group->x = game.device.cx;
    group->y = kRowY;
    group->alpha = 0;
    NodePtr pair = newGroup(group.get());
    pair->xScale = pair->yScale = 0.5;
    const std::string text = game.lang ? game.lang->get(textKey) : textKey;
    game.rt.announce(text);
    auto shadow = newText(game.res(), pair.get(), text, 0, 2, game.options.tables().headlineFont,
                          80, 0, TextAlign::Center);
    shadow->tint = Color::rgb(0, 0, 0);
    // The word lies over the white tiles: a shadow that only shows below the glyphs leaves
    // white on white. Grown on every side it rims each letter in black on any background.
    shadow->setOutline(kFeedbackOutline);
    shadow->name = "feedbackshadow";
    auto front = newText(game.res(), pair.get(), text, 0, 0, game.options.tables().headlineFont, 80,
                         0, TextAlign::Center);
    front->name = "feedbacktext";
    // A tick or a cross above the word says right or wrong without its colour.
    createFeedbackMark(pair.get(), textKey == "word_correct", 0, -100, 70);

    TweenParams grow;
    grow.time = 800;
    grow.easing = Easing::InOutQuad;
    if (game.options.reducedMotion) {
        // The word stands at its middle size for the same time.
        group->xScale = group->yScale = 1.5;
    } else {
        grow.to.xScale = 2;
        grow.to.yScale = 2;
    }
    Node* self = group.get();
    grow.onComplete = [self] { self->removeSelf(); };
    group->tween(grow);
    TweenParams fadeIn;
    fadeIn.time = 160;
    fadeIn.to.alpha = 1;
    group->tween(fadeIn);
    TweenParams fadeOut;
    fadeOut.time = 160;
    fadeOut.delay = 640;
    fadeOut.to.alpha = 0;
    group->tween(fadeOut);
}

// Runs from a timer, so the player may have left in the meantime; each check below ends the call
// without a panel. The hint row's attention pop is stopped first and stays stopped even then.
void QuestionScreen::showWinGroup() {
    if (auto row = hg.lock()) row->cancelAttentionTimer();
    if (game.options.currentSlideType == SlideType::mainMenu) return;
    // A screen that has been taken off (or is sliding out of a view that is no longer the
    // current one) never gets a panel.
    if (!isOnStage()) return;
    // The comparison counts only when both groups still exist; if either is gone, the panel is
    // allowed.
    if (auto parent = params.parentG.lock()) {
        auto cat = game.mg.cat.lock();
        if (cat && cat != parent) return;
    }
    // Keeps a second call from stacking another panel on the first.
    if (winGroup.lock()) return;
    winGroup = createWinPanel(game, *this);
}

void QuestionScreen::animateOut() {
    TweenParams t;
    t.time = 200;
    t.to.alpha = 0;
    tween(t);
}

// Plays a full press on the first visible key with that letter, ignoring case, so the key's own
// guards and sound apply. True means a key was found, even if the screen's flags made it ignore
// the press.
bool QuestionScreen::typeLetter(const std::string& character) {
    auto board = kb.lock();
    if (!board) return false;
    const std::string wanted = makeUppercase(character);
    for (auto& key : board->keys) {
        if (key->hidden() || makeUppercase(key->value) != wanted) continue;
        TouchEvent e;
        e.x = key->x, e.y = key->y;
        e.phase = TouchPhase::Began;
        key->dispatchTouch(e);
        e.phase = TouchPhase::Ended;
        key->dispatchTouch(e);
        return true;
    }
    return false;
}

// Takes the rightmost removable tile, which need not be the one placed last. Locked tiles are
// skipped, so with only those left the result is false.
bool QuestionScreen::takeBackLastLetter() {
    auto row = wc.lock();
    if (!row) return false;
    for (auto it = row->positions.rbegin(); it != row->positions.rend(); ++it) {
        auto tile = (*it)->childTile.lock();
        if (!tile || tile->locked || !tile->hasTouchListener()) continue;
        TouchEvent e;
        e.phase = TouchPhase::Began;
        tile->dispatchTouch(e);
        e.phase = TouchPhase::Ended;
        return tile->dispatchTouch(e);
    }
    return false;
}

bool QuestionScreen::pressNextWord() {
    auto panel = std::dynamic_pointer_cast<WinPanel>(winGroup.lock());
    return panel && panel->pressNextWord();
}

std::shared_ptr<QuestionScreen> newQuestionGroup(Game& game, const QuestionParams& params) {
    auto screen = std::make_shared<QuestionScreen>(game, params);
    screen->name = "questionscreen";
    Options& o = game.options;

    playFX(game, "game_started");

    bool valid = true;
    screen->wordArray = splitCharacters(params.word, &valid);
    if (!valid) game.print("question screen: the answer of " + params.wordKey + " is not UTF-8");
    const auto noSpace = lettersOfAnswer(screen->wordArray);
    screen->wordNoSpace = joined(noSpace);
    screen->letters = keyboardLetters(noSpace, params.letters, o.tables().letterKeyboardAmount);
    if (static_cast<int>(screen->letters.size()) < o.tables().letterKeyboardAmount)
        game.print("question screen: " + params.wordKey + " has only " +
                   std::to_string(screen->letters.size()) + " keyboard letters");

    o.currentCategory = params.category;
    screen->willRankUp = rankValuesFor(game, params.category).levelsNeeded == 1;
    const auto bonusPosition = game.db ? game.db->getBonusCompletedScore(params.category) : 1;
    screen->categoryIsComplete =
        bonusPosition > params.categoryLength || bonusPosition > params.level;
    trackEvent(game, "newQuestion_" + params.category, "game");
    screen->canPressButtons = true;

    createPhotoFrames(game, *screen);

    auto row = createAnswerRow(game, screen->wordArray, game.device.cx, kRowY);
    screen->insert(row);
    screen->wc = row;
    for (auto& pos : row->positions)
        if (pos->isPrefilled) screen->inputLetter(pos->value, pos, pos->number);

    auto board = createKeyboard(game, *screen);
    screen->insert(board);
    screen->kb = board;
    o.currentSlideType = SlideType::quiz;

    auto hints = createHintRow(game, *screen);
    screen->insert(hints);
    screen->hg = hints;

    if (game.db && !game.db->isUnlocked("first_play")) {
        game.db->unlock("first_play");
        if (o.tables().releaseBuild) {
            auto tut = createTutorial(game);
            screen->insert(tut);
            screen->tutorial = tut;
        }
    }

    // The screen's bounds are always the whole canvas, whatever is visible; the slide
    // transitions place screens by their bounds.
    NodePtr full =
        newRect(screen.get(), game.device.cx, game.device.cy, game.device.sw, game.device.sh);
    full->alpha = 0;
    full->name = "screenbounds";
    return screen;
}

namespace {
// Walks the tree in child order and lets each screen found replace the one before, so with two
// screens present the later one wins. It does not look inside a screen.
void collectScreens(Node& n, QuestionScreen*& last) {
    if (auto* s = dynamic_cast<QuestionScreen*>(&n)) {
        last = s;
        return;
    }
    for (auto& c : n.children()) collectScreens(*c, last);
}
}  // namespace

// The pointer is borrowed from the node tree and should not be kept beyond the screen's removal.
QuestionScreen* currentQuestionScreen(Game& game) {
    auto sg = game.sg.lock();
    if (!sg) return nullptr;
    QuestionScreen* last = nullptr;
    collectScreens(*sg, last);
    return last;
}

}  // namespace kb
