#pragma once

// The win panel over a solved question screen: praise or the new rank, the solved word, where
// the player stands towards the next level end (with the level bonus at a level end), the
// share buttons, the friends' scores and the next word.

#include <memory>
#include <string>

#include "engine/node.h"
#include "play/level_situation.h"
#include "play/solve_rules.h"

namespace kb {

struct Game;
class QuestionScreen;

class WinPanel : public Node {
  public:
    explicit WinPanel(Game& game) : Node(Kind::Group), game_(game) {}
    std::weak_ptr<QuestionScreen> screen;
    bool situationShown = false;  // false when the position was complete before
    LevelSituation situation;
    ShareKind shareKind = ShareKind::none;
    NodeRef plate, headline, wordTiles, levelSection, shareButton, shareText, friendsButton,
        nextButton;
    // Presses the next-word button as a touch would; false when it is gone or used.
    bool pressNextWord();

  private:
    [[maybe_unused]] Game& game_;
};

// Builds the panel for a solved screen and inserts it on top of it. The level bonus itself was
// credited by the screen's right answer; the panel shows what was paid.
std::shared_ptr<WinPanel> createWinPanel(Game& game, QuestionScreen& screen);

// The share reward of a successful post of `kind`: sends ("winscreen", "fbshare_<kind>") with
// the kind's name, hides the share button if it still exists, and after
// 500 ms plays "ka_ching" and credits the amount (reveals, or coins when rewards are not paid
// in reveals) with the received popup. The credit happens even when the panel is gone by then.
void triggerLock(Game& game, const std::shared_ptr<WinPanel>& panel, ShareKind kind);

}  // namespace kb
