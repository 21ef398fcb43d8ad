#pragma once

// The question screen: two framed photos that share one word, the answer row, the 14-key
// keyboard and the hint row. The player spells the answer; a full row is checked at once and a
// right answer stores the progress and opens the win panel.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "core/options.h"
#include "engine/node.h"
#include "engine/scheduler.h"

namespace kb {

struct Game;
class AnswerRow;
class Keyboard;
class HintRow;
class LetterKey;

// One photo's credit: the photographer and the photo site (either may be empty).
using PhotoCredit = CreditEntry;

// Everything the category flow knows about the puzzle to show.
struct QuestionParams {
    std::string word;     // the answer in the current language, lower case
    std::string wordKey;  // the puzzle key; names the photo files
    std::string category = "arcade";
    int categoryLength = 0;  // puzzles in the category
    int number = 1;          // the puzzle's position in the category, from 1
    int level = 1;           // the position used for level bonuses (the same as number)
    std::string letters;     // the 20 filler letters
    std::vector<PhotoCredit> creditName;  // entries for photo 1 and photo 2
    std::vector<PhotoCredit> creditSite;  // the same record again (the screen reads creditName)
    NodeRef parentG;                      // the category view that holds the screen
};

// The screen group. Owned by its parent view; everyone else keeps a weak handle. Timers the
// screen starts are owned by it, so none of them acts once the screen is removed.
class QuestionScreen : public Node {
  public:
    QuestionScreen(Game& game, QuestionParams params);

    Game& game;
    const QuestionParams params;

    std::string wordNoSpace;             // the answer without spaces and ! ? , - ' .
    std::vector<std::string> wordArray;  // the answer's characters (UTF-8), all of them
    std::vector<std::string> letters;    // the keyboard letters before shuffling
    bool canPressButtons = true;         // false for good once the answer is found
    bool canAddLetters = true;           // false while every answer position is filled
    bool willRankUp = false;             // solving this puzzle raises the rank
    bool categoryIsComplete = false;     // this position's level bonus was reached before
    // What the right answer credited as level bonus (the win panel only shows it).
    std::optional<LevelBonus> paidLevelBonus;

    std::weak_ptr<AnswerRow> wc;  // answer row
    std::weak_ptr<Keyboard> kb;   // keyboard with wrongLetters and correctTiles
    std::weak_ptr<HintRow> hg;    // hint row
    NodeRef winGroup;             // the win panel once built
    NodeRef tutorial;             // the first-play tutorial while shown

    // Puts `value` on the answer row and checks the answer. `source` is the key that supplies
    // the letter (or, for a pre-filled position, the position itself). Without `position` the
    // letter goes to the leftmost empty position and can be taken back; with a 1-based
    // position it lands there locked. Does nothing when no position is free.
    void inputLetter(const std::string& value, const NodePtr& source,
                     std::optional<int> position = std::nullopt);
    // Checks the answer when every position is filled: right → the win sequence, wrong → the
    // red wave.
    void checkIfDone();
    // Builds the win panel over the screen (nothing when the player has left the category).
    void showWinGroup();
    // Fades the screen out over 200 ms.
    void animateOut();

    // Desktop controls, through the same handlers as touches (so every guard holds).
    // Presses the first visible key showing `character` (either case); false when none.
    bool typeLetter(const std::string& character);
    // Takes back the rightmost letter that can be taken back; false when none.
    bool takeBackLastLetter();
    // Presses the win panel's next-word button; false while there is no usable one.
    bool pressNextWord();

    // The right-answer timers, kept so tests and the screen can see what is pending.
    TimerId winPanelTimer = 0;

  private:
    friend std::shared_ptr<QuestionScreen> newQuestionGroup(Game&, const QuestionParams&);
    void rightAnswer();
    void wrongAnswer();
    void showFeedbackWord(const std::string& textKey);
    void colorWave(bool right);
};

// Builds the screen for one puzzle (not yet inserted: the caller puts it into the category view
// and slides it in). Plays "game_started", sends ("game", "newQuestion_<category>"), sets
// options.currentCategory and options.currentSlideType (a quiz). Never fails: a missing photo
// falls back to the stock photo, a short filler gives fewer keys.
std::shared_ptr<QuestionScreen> newQuestionGroup(Game& game, const QuestionParams& params);

// The question screen currently on screen (the one built last that is still shown), or null.
QuestionScreen* currentQuestionScreen(Game& game);

}  // namespace kb
