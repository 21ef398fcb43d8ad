#pragma once

// The hint row of the question screen: the reveal and bomb buttons with their counts, the two
// side buttons that open the hints menu, the ping circle, and the attention pop.

#include <map>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/scheduler.h"

namespace kb {

struct Game;
class QuestionScreen;

// One hint button: "images/hint_<type>.png" at 98 × 40 with its count text.
class HintButton : public Node {
  public:
    HintButton(Game& game, std::string type);
    const std::string hintType;  // "reveal" or "bomb"
    double homeY = 0;
    // Rebuilds the count text from the store: the count in the tile font at 20, or
    // "hints_buymore" at 18 when it is 0; right edge 10 points inside the image, at most 50
    // points wide.
    void updateValue();
    // Hidden for the rest of the puzzle once its list runs empty: transparent, no touches.
    bool hidden() const { return hidden_; }
    void hide();

  private:
    [[maybe_unused]] Game& game_;
    NodeRef count_;
    bool hidden_ = false;
};

class HintRow : public Node {
  public:
    explicit HintRow(Game& game) : Node(Kind::Group), game_(game) {}
    std::map<std::string, std::shared_ptr<HintButton>> hintButtons;  // "reveal", "bomb"
    NodeRef leftSideButton, rightSideButton;
    NodeRef pingCircle;
    // The repeating attention pop of this row (0 once cancelled).
    TimerId hintpopper = 0;
    // Stops this row's attention pop; another row's timer is never touched.
    void cancelAttentionTimer();

  private:
    [[maybe_unused]] Game& game_;
};

// Builds the hint row for the screen and starts its attention pop (every 7000 ms; owned by
// the row and by the transition manager, so removing the row or a cancel-all stops it).
std::shared_ptr<HintRow> createHintRow(Game& game, QuestionScreen& screen);

// The hints themselves, as the buttons use them (with stock checked by the caller).
// Bomb: sends ("hint", "bomb"); with surplus keys left takes one bomb, removes up to three of
// them and hides the bomb button when none is left; with none left spends nothing.
void useBomb(Game& game, QuestionScreen& screen);
// Reveal: sends ("hint", "reveal"); with needed keys left takes one reveal and puts one right
// letter on its place for good, hiding the reveal button after the last one.
void useReveal(Game& game, QuestionScreen& screen);

// The hint row of the question screen built last, while it is still on screen (the hints
// menu refreshes its counts after a reward); nullptr otherwise.
HintRow* hintButtonHolder(Game& game);

}  // namespace kb
