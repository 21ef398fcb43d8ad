#pragma once

// Choosing the language: the flag button, the chooser grid over the screen, and the registry
// of builders rerun after every change.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;

// Name → builder, rerun (in no particular order) after every change made in the chooser.
using LanguageChangeFunctions = std::map<std::string, std::function<void()>>;

// Starts the run with an empty registry (start-up).
void loadLanguageChoice(Game& game);
// The registry, kept by the game context.
LanguageChangeFunctions& languageChangeFunctions(Game& game);

struct LanguageButtonOptions {
    double xWidth = 56, yHeight = 56;  // the button's size
    // The button's top-right corner; unset: the screen's top-right corner.
    std::optional<double> xPos, yPos;
    double ipadScale = 0.5;  // on iPad sizes are multiplied by it and rounded down
    int flagsonrow = 4;
    double flagWidth = 50, flagHeight = 50;
    std::function<void()> func;  // called after every change
};

// Centres of the flags in the chooser grid, in list order, before the grid is centred on the
// screen: rows of `perRow`, a last row that is not full shifted right to sit centred.
std::vector<Point> languageGridPositions(int count, int perRow, double flagW, double flagH);

class LanguageButton : public Node {
  public:
    LanguageButton(Game& game, LanguageButtonOptions opt);

    // Shows the current language's flag on the button.
    void showCurrentFlag();
    // Opens the chooser over everything (plays "buttonpress").
    void openChooser();
    // What a released flag does: closes the chooser, switches the language, sends the events,
    // reruns the registry, calls `func`, then shows the new flag if the button still exists.
    void choose(const std::string& code);
    const LanguageButtonOptions& options() const { return opt_; }
    NodeRef chooser;

  private:
    friend std::shared_ptr<LanguageButton> createLanguageButton(Game&, LanguageButtonOptions);
    void build();
    void closeChooser();
    Game& game_;
    LanguageButtonOptions opt_;
    NodeRef flag_;
};

// Closes an open chooser without a change; false when none is open.
bool closeLanguageChooser(Game& game);

// The language button group (with iPad scaling applied to `opt`). With one language or none it
// is invisible and takes no touches.
std::shared_ptr<LanguageButton> createLanguageButton(Game& game, LanguageButtonOptions opt = {});

}  // namespace kb
