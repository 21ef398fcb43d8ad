#pragma once

// The category view: the container in which the puzzles of one category follow one another,
// choosing each screen from the stored progress, and the completed panel past the last one.

#include <memory>
#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

struct ShowCategoryOptions {
    std::string category = "arcade";
};

class CategoryView : public Node {
  public:
    CategoryView(Game& game, std::string category);

    // Shows the screen for the stored score of the category in the current language (a
    // question screen, or the completed panel past the last puzzle), sliding the previous
    // screen out to the left; the previous screen is removed when its slide ends.
    void nextQuestion();

    const std::string category;
    int currentWord = 0;     // number of the puzzle being shown
    std::string theWordKey;  // its key ("" on the completed panel)
    NodeRef q;               // the screen being shown
    NodeRef prev;            // the screen sliding out

  private:
    Game& game_;
};

// Opens a category: cancels every timer of the transition manager, sends the open events,
// switches the bar to the quiz mode, stores the view's nextQuestion in options.nextQuestion and
// shows the first screen. Returns the view, not yet inserted anywhere (the caller puts it into mg).
std::shared_ptr<CategoryView> showCategory(Game& game, const ShowCategoryOptions& opt = {});

}  // namespace kb
