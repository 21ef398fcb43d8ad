#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/node.h"

namespace kb {

struct Game;

// A screen-sized white rectangle centred on the screen, fully transparent but hit-testable, that
// consumes every touch. Unparented; the caller inserts it (and may raise its alpha or tint).
NodePtr createTouchCancelPlate(Game& game);

// A rounded rectangle (width + 20) × (height + 20), corner radius 6, black at alpha 200/255
// with a 1-point white outline at alpha 20/255, opacity 0.8. Unparented.
NodePtr createInfoPlate(Game& game, double width, double height);

// The busy indicator: a full-screen group on top of the stage.
class LoaderGroup : public Node {
  public:
    LoaderGroup() : Node(Kind::Group) {}
    NodeRef plate, graphic, text;
    bool isHiding = false;  // a fade-out is running
};

struct LoaderShowOptions {
    bool withText = true;
    std::optional<std::string> text{};  // default: the text "loading"
    std::function<void()> onTap{};
    bool hideOnTap = false;
    bool noAutoHide = false;
    double autoHideMs = 20000;
};

namespace loader {
// Removes any loader showing and shows a new one above everything. Returns a weak handle.
// An earlier automatic hide is cancelled with the loader it belonged to.
NodeRef show(Game& game, const LoaderShowOptions& opt = {});
// Fades the showing loader out over 100 ms and removes it; nothing when none is showing.
void hide(Game& game);
// The loader showing (also while it fades out), or nullptr.
LoaderGroup* current(Game& game);
}  // namespace loader

// The transient status message (at most one).
class StatusGroup : public Node {
  public:
    StatusGroup() : Node(Kind::Group) {}
};

// Shows " text " in boxed rows centred at (x, y) (default the screen centre), replacing the
// status showing; fades in over 500 ms, out after 500 + duration ms, then removes itself. A
// touch on it removes it at once (not consumed). Does nothing for an empty text (empty ref).
NodeRef showStatus(Game& game, const std::string& text, std::optional<double> x = std::nullopt,
                   std::optional<double> y = std::nullopt, double duration = 2500);
// The status message showing, or nullptr.
StatusGroup* currentStatus(Game& game);

// The screen changes (a slide to another view, an overlay opening or closing): the transient
// messages of the old one go with it, the status message ("Posted!", "Connected…") and the
// received popup, so none lingers over the next screen. One shown later belongs to the new
// screen and stays.
void endTransientMessages(Game& game);

}  // namespace kb
