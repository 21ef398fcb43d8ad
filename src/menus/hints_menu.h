#pragma once

// The hints menu: the overlay in which the player earns free reveals through the bonus actions.
// Opened by every shop and free button and by an empty hint button (showCoinsAlert), closed by
// the top bar's close button. Built anew on every opening.

#include <memory>
#include <string>

#include "engine/node.h"
#include "play/top_bar.h"

namespace kb {

struct Game;
class BonusActions;
class ScrollView;

class HintsMenu : public Overlay {
  public:
    HintsMenu(Game& game, std::shared_ptr<BonusActions> actions);
    // The scroll view that holds the list, and the bonus group (null when every local action
    // is done).
    std::shared_ptr<ScrollView> scrollView() const { return scroll_.lock(); }
    NodePtr bonusGroup() const { return bonusGroup_.lock(); }
    // The button of `action`, if the menu shows one.
    std::shared_ptr<Node> button(const std::string& action) const;

  private:
    friend void showCoinsAlert(Game&, const std::shared_ptr<BonusActions>&, const std::string&);
    void build();
    void buildBonusGroup(Node& content);
    // Lets the list scroll until its last button reaches the screen's bottom, no farther.
    void boundScroll(ScrollView& scroll);
    // A thumb over the scroll-hint picture's track that shows how far the list is scrolled.
    void buildScrollThumb(Node& hint, ScrollView& scroll);
    NodePtr buildButton(const std::string& action);

    Game& game_;
    std::shared_ptr<BonusActions> actions_;
    std::weak_ptr<ScrollView> scroll_;
    NodeRef bonusGroup_;
};

// Opens the hints menu unless it or an information panel is open already. `source` names the
// button that asked ("menubar", "mainmenubutton", "gamescreen_shop", "gamescreen_free",
// "bombhint", "revealhint").
void showCoinsAlert(Game& game, const std::shared_ptr<BonusActions>& actions,
                    const std::string& source);

// Start-up: makes the game's bonus actions and fills the hints-menu hook (showCoinsAlert). The
// returned actions are the ones the menu uses (tests press them directly).
std::shared_ptr<BonusActions> loadHintsMenu(Game& game);

}  // namespace kb
