#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;

struct NiceBtnOptions {
    std::string type = "play";  // icon name; "nonenone": no icon
    Color fillColor = Color::rgb(200, 200, 200);
    std::optional<std::string> txt{};  // default: the text "main_btn_play"
    std::optional<double> w{};         // default: the screen width
    double h = 80;
    std::function<void()> func{};      // called on release
    std::optional<int> coinsamount{};  // reward badge instead of the arrow
};

// The full-width menu button. Its origin is the bar's centre. Children by name: "bar" (the
// shadow bar), "shadow", "arrow" (without a badge), "front" (what shifts when pressed: "icon",
// "caption", and with a badge "splash" and "badge") and "pressedStrip" (shown while pressed).
// The caption starts 90 points left of the centre and is squeezed to at most 220 points and to
// end 8 points before the arrow's box (so a pressed caption never runs under the arrow); next
// to a badge, to at most 180 points. Touches are always consumed. A drag of more than 16 points
// inside a scroll view hands the touch to the scroll view.
class NiceButton : public Node {
  public:
    NiceButton() : Node(Kind::Group) {}
    bool canClick = true;  // false: touches do nothing (still consumed)
    double buttonHeight = 0;
    std::string type;
    Color fillColor;
    std::function<void()> func{};
    NodeRef shadow, icon, caption, badge, splash, arrow;
};

// Builds a menu button (unparented; the caller inserts it). Never null. A missing icon image
// falls back to the cancel icon.
std::shared_ptr<NiceButton> createNiceBtn(Game& game, const NiceBtnOptions& opt = {});

// Per-object state of touchPop: the resting y (taken at the first touch) and the pressed mark.
struct TouchPopState {
    std::optional<double> restY;
    bool pressed = false;
};

// Press feedback for `e.target`: moves it `offset` down on began, back on every other phase;
// on ended calls `func` and, unless rePressable, marks it pressed so it ignores later touches.
// Returns true (the touch is consumed).
bool touchPop(const TouchEvent& e, TouchPopState& state, double offset = 1,
              const std::function<void()>& func = {}, bool rePressable = false);

struct ButtonOptions {
    std::string txt = " ";
    double txtSize = 62;
    Color color = Color::rgb(0, 0, 0);
    Color bgcolor = Color::rgb(255, 255, 255);
    double xWholeScaler = 1, yWholeScaler = 1;
    std::function<void()> func{};
    bool rePressable = false;
};

// A boxed button: a boxedText (padY 30, shadow 8, padX 200) scaled as a whole, with touchPop
// feedback (2-point press offset).
class BoxedButton : public Node {
  public:
    BoxedButton() : Node(Kind::Group) {}
    NodeRef txtGroup;
    TouchPopState pop;
};

// Builds a boxed button (unparented). Never null.
std::shared_ptr<BoxedButton> createButton(Game& game, const ButtonOptions& opt = {});

struct ShadowBarOptions {
    std::optional<double> w{}, h{};  // default options.standardBtnWidth × standardBtnHeight (46)
    Color fillColor = Color::rgb(255, 255, 255);
    double shadowHeight = 6;
};

inline constexpr double kStandardBtnWidth = 46;
inline constexpr double kStandardBtnHeight = 46;

// A w × h bar centred on the group's origin with a black strip (opacity 0.2) along its bottom
// edge. Children: "bar", "strip". Unparented, never null.
NodePtr createShadowBar(Game& game, const ShadowBarOptions& opt = {});

}  // namespace kb
