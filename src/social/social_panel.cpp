/*
 * Gives the modal panels their shared button, their place on the stage and their key handling. No
 * list of open panels is kept: a panel counts as open while it is a child of the stage root, not
 * removed and not `closing`. socialPanelKey() looks up the topmost such panel for each key and
 * offers it the key before acting on Escape.
 */
#include "social/social_panel.h"

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/buttons.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"

namespace kb {

NodePtr addPanelButton(Game& game, Node& parent, const std::string& name, const std::string& image,
                       const std::string& textKey, double x, double y,
                       std::function<void()> onPress) {
    NodePtr button = newGroup(&parent);
    button->name = name;
    button->x = x;
    button->y = y;
    if (NodePtr picture = newImageRect(game.res(), button.get(), image, 66, 31.5)) {
        picture->name = name + ".image";
    } else {
        // Without its picture the button still has a face to press.
        NodePtr plate = newRoundedRect(button.get(), 0, 0, 66, 31.5, 6);
        plate->name = name + ".image";
        plate->tint = Color::rgb(240, 240, 240);
    }
    // Without a language table the key itself is the caption.
    auto caption = newText(game.res(), button.get(), game.lang ? game.lang->get(textKey) : textKey,
                           0, 0, game.options.tables().appFont, 18, 0, TextAlign::Center);
    caption->name = name + ".caption";
    caption->tint = Color::rgb(0, 0, 0, 100);
    scaleToUniformBox(caption.get(), 60);
    // The press state has to outlast this call and carry over from one touch event to the next, so
    // the listener shares ownership of it. The game is held by plain pointer and must outlive the
    // button.
    auto state = std::make_shared<TouchPopState>();
    Game* g = &game;
    button->isFocusable = true;
    button->setTouchListener([g, state, onPress](const TouchEvent& e) {
        return touchPop(e, *state, 1, [g, onPress] {
            playButtonSound(*g);
            if (onPress) onPress();
        });
    });
    return button;
}

void insertSocialPanel(Game& game, const std::shared_ptr<SocialPanel>& panel) {
    // An alert answers first: the stage keeps its panel above this one.
    game.stage().root().insert(panel);
}

SocialPanel* openSocialPanel(Game& game) {
    const auto& kids = game.stage().root().children();
    for (std::size_t i = kids.size(); i-- > 0;)
        if (auto* p = dynamic_cast<SocialPanel*>(kids[i].get());
            p && !p->isRemoved() && !p->closing)
            return p;
    return nullptr;
}

bool socialPanelKey(Game& game, const KeyEvent& e) {
    SocialPanel* panel = openSocialPanel(game);
    if (!panel) return false;
    // The panel is asked first, so one that uses Escape itself stays open. The repeats of a held
    // Escape are swallowed without closing anything.
    if (panel->key(e)) return true;
    if (e.key == "escape" && !e.repeat) panel->escape();
    return true;
}

}  // namespace kb
