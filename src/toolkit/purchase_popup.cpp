/*
 * Builds a short-lived popup on the stage root from content looked up by grant type and amount: a
 * plate, an item picture, an optional amount and a caption. Its parts are placed relative to a
 * group that starts transparent. Two tweens on that group then run its whole life, and the end of
 * the second removes it.
 */
#include "toolkit/purchase_popup.h"

#include "content/lang.h"
#include "core/game.h"
#include "storage/purchase_popup.h"
#include "toolkit/scaling.h"

namespace kb {

NodeRef showPurchasePopup(Game& game, const std::string& type, std::int64_t amount) {
    const PurchasePopupContent content = purchasePopupContent(type, amount);
    const std::string& font = game.options.tables().headlineFont;

    NodePtr group = newGroup(&game.stage().root());
    group->name = "purchasepopup";
    group->x = game.device.cx;
    group->y = game.device.cy - 40;

    if (NodePtr plate = newImageRect(game.res(), group.get(), content.plateImage, 160, 160))
        plate->name = "plate";

    NodePtr item = newImageRect(game.res(), group.get(), content.itemImage, 100, 100);
    // The item picture may be missing; the popup then goes on without it, so later uses of item
    // are guarded.
    if (item) {
        item->name = "item";
        item->y = -20;
    }
    // An amount needs room on the right, so the picture moves from x 0 to -30 and shrinks to 80%
    // of its scale.
    if (content.showAmount) {
        if (item) {
            item->x -= 30;
            item->xScale *= 0.8, item->yScale *= 0.8;
        }
        auto times = newText(game.res(), group.get(), "X", 0, -4, font, 16);
        times->name = "times";
        auto number = newText(game.res(), group.get(), content.amountText, 14, -6, font, 40);
        number->anchorX = 0;
        number->name = "amount";
        // Anchored at its left edge, the number grows rightwards from 14; squeezed to 40 wide, it
        // ends at 54 at most.
        scaleToBox(number.get(), 40);
    }

    const std::string caption = game.lang ? game.lang->get(content.captionKey) : "";
    auto label = newText(game.res(), group.get(), makeUppercase(caption), 4, 30, font, 20);
    label->name = "caption";
    scaleToBox(label.get(), 110, 110);

    // Each popup runs on its own: several grants in a row overlap rather than replace.
    group->alpha = 0;
    group->tween(TweenParams{static_cast<double>(kPurchasePopupFadeInMs),
                             0,
                             Easing::Linear,
                             TweenProps{.alpha = 1.0},
                             {}});
    Node* self = group.get();
    group->tween(TweenParams{static_cast<double>(kPurchasePopupFadeOutMs),
                             static_cast<double>(kPurchasePopupFadeOutDelayMs), Easing::Linear,
                             TweenProps{.alpha = 0.0}, [self] { self->removeSelf(); }});
    return group;
}

}  // namespace kb
