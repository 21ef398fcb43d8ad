#pragma once

// Keyboard focus for the controls on screen. A control is a node marked `isFocusable`; the
// keyboard reaches it only where a finger could: it is shown, and the topmost thing taking
// touches at its centre is the control or lies inside it, so nothing hidden or under an open
// panel ever takes the focus. A control scrolled out of its list still counts while the list is
// reachable; focusing it scrolls it into view.
//
// The focus ring shows only while the player uses the keyboard: the first Tab or arrow shows
// it where the focus is (the safe choice of an alert that has just opened, else the control
// focused last that is still there, else the first in reading order), a touch hides it. While
// it shows it follows its control every frame, and when the control goes (a panel closes, a
// screen is rebuilt) it moves on by the same rule.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"

namespace kb {

class Stage;

enum class FocusMove { next, previous, left, right, up, down };

class KeyFocus {
  public:
    explicit KeyFocus(Stage& stage) : stage_(stage) {}
    ~KeyFocus();
    KeyFocus(const KeyFocus&) = delete;
    KeyFocus& operator=(const KeyFocus&) = delete;

    // The controls the keyboard can reach now, in reading order (rows from the top, each row
    // from the left).
    std::vector<Node*> controls();
    // Tab and Shift-Tab go round the controls in reading order; the arrows go to the nearest
    // control in their direction (and stop at the edge). While the ring is hidden, a move
    // only shows it on the focus. False when no control can take the focus.
    bool move(FocusMove m);
    // Presses the focused control the way a tap would: "began", then "ended", at its centre,
    // so its own guards apply. False when the ring is hidden or no control has the focus.
    bool press();
    // The focused control, or nullptr (it is checked: one that is gone or covered is not).
    Node* focused();
    bool ringShown() const { return !ring_.expired(); }
    // Whether the focused control is `n` or lies inside it.
    bool focusIsIn(const Node& n);
    // Moves the focus to `n` while the ring shows (a panel's main control that has just come
    // in), as soon as `n` can take it: one still fading in gets it when it shows. Nothing while
    // the ring is hidden; a move of the player's drops an offer not yet taken.
    void offer(Node& n);
    // Hides the ring (the focus is kept for the next key).
    void hideRing();
    // Called with the focused control's label whenever the focus moves to another control.
    std::function<void(const std::string&)> onFocusLabel;

    // What assistive technology reads for `n`: its focusLabel, else its first text.
    static std::string labelOf(const Node& n);

  private:
    bool reachable(Node& n);
    // Picks the focus when there is none: see the file's comment.
    Node* pick(const std::vector<Node*>& all);
    void setFocused(Node* n);
    void scrollIntoView(Node& n);
    void showRing();
    // Once a frame while the ring shows: hides it after a touch, moves it with its control.
    void follow();

    Stage& stage_;
    NodeRef focused_;
    std::vector<NodeRef> history_;
    NodeRef ring_;
    NodeRef offered_;
    // Where the focused control's centre was last seen.
    std::optional<Point> lastPlace_;
    uint64_t touchesSeen_ = 0;
};

}  // namespace kb
