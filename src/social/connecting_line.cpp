/*
 * Builds a small plate with a text and a cancel button directly on the stage root, and finds it
 * there again by its node name. No pointer to it is kept: showing, hiding and asking all rely on
 * the same search, so no other child of the root may be named "connecting".
 */
#include "social/connecting_line.h"

#include "content/lang.h"
#include "core/game.h"
#include "social/social_panel.h"
#include "toolkit/scaling.h"

namespace kb {

namespace {

constexpr double kWidth = 280, kHeight = 44;
constexpr double kBottomGap = 40;

Node* shownLine(Game& game) {
    for (const NodePtr& c : game.stage().root().children())
        if (c->name == "connecting" && !c->isRemoved()) return c.get();
    return nullptr;
}

}  // namespace

NodeRef showConnectingLine(Game& game, std::function<void()> onCancel) {
    hideConnectingLine(game);
    const DeviceProfile& d = game.device;
    NodePtr line = newGroup(&game.stage().root());
    line->name = "connecting";
    line->x = d.cx;
    // The group's origin is the plate's centre, so 40 + 44 / 2 puts it 62 above the bottom edge.
    line->y = d.sh - kBottomGap - kHeight / 2;

    NodePtr plate = newRoundedRect(line.get(), 0, 0, kWidth, kHeight, 10);
    plate->name = "connecting.plate";
    plate->tint = Color::rgb(24, 26, 32, 230);
    // The plate takes its own touches, so a tap beside the cancel button does nothing below.
    plate->isHitTestable = true;
    plate->setTouchListener([](const TouchEvent&) { return true; });

    auto text = newText(game.res(), line.get(), game.lang->get("fb_connecting"), -kWidth / 2 + 12,
                        0, "system-bold", 14, 0, TextAlign::Left);
    text->name = "connecting.text";
    text->anchorX = 0;
    text->tint = Color::rgb(255, 255, 255);
    // The text starts at -128 and may be 180 wide, so it ends at 52 at the latest, short of the
    // button's centre at 100.
    scaleToUniformBox(text.get(), kWidth - 100);

    // Shared, because copies of the button's callback must all see the same flag.
    auto fired = std::make_shared<bool>(false);
    addPanelButton(game, *line, "connecting.cancel", "uiCancelar.png", "fbalert_cancel",
                   kWidth / 2 - 40, 0, [fired, onCancel = std::move(onCancel)] {
                       if (*fired) return;
                       *fired = true;
                       if (onCancel) onCancel();
                   });
    return line;
}

void hideConnectingLine(Game& game) {
    if (Node* line = shownLine(game)) line->removeSelf();
}

bool connectingLineShown(Game& game) {
    return shownLine(game) != nullptr;
}

}  // namespace kb
