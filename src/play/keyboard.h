#pragma once

// The keyboard of the question screen: two rows of seven letter keys made of the answer's
// letters and filler letters, shuffled, with the lists the hints draw from.

#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"

namespace kb {

struct Game;
class QuestionScreen;

inline constexpr double kKeySize = 46;

// One letter key. Owned by the keyboard.
class LetterKey : public Node {
  public:
    explicit LetterKey(Game& game) : Node(Kind::Group), game_(game) {}
    std::string value;
    bool isCorrect = false;
    int index = 0;  // keyboard order, from 0
    double homeX = 0, homeY = 0;
    // Hidden while its letter is on the answer row or after a bomb removed it: fully
    // transparent and taking no touches.
    bool hidden() const { return hidden_; }
    void hide();
    void show();
    // Pop-in: from scale 0.2 to 1 over 400 ms with elastic ease-out.
    void pop();

  private:
    [[maybe_unused]] Game& game_;
    bool hidden_ = false;
};

class Keyboard : public Node {
  public:
    Keyboard() : Node(Kind::Group) {}
    std::vector<std::shared_ptr<LetterKey>> keys;          // keyboard order
    std::vector<std::shared_ptr<LetterKey>> wrongLetters;  // surplus keys, shuffled
    std::vector<std::shared_ptr<LetterKey>> correctTiles;  // needed keys, shuffled
};

// Builds the keyboard for the screen's letters: shuffles them, marks the needed keys, shuffles
// the two hint lists, lays the keys out (key k at x = 28 + 44 × (k mod 7), y = 42 × (k div 7))
// and puts the group's bottom edge on the canvas bottom, centred. A key press goes to the
// screen's inputLetter; keys hold the screen weakly.
std::shared_ptr<Keyboard> createKeyboard(Game& game, QuestionScreen& screen);

}  // namespace kb
