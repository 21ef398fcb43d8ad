/*
 * Builds the panel shown once a category has no puzzles left, and reports the completion while
 * doing so. The sound, the events and the unlock happen during the build, so each call repeats
 * them even if the panel is never inserted. Its reset button leads back into play: it stores
 * position 1, refreshes the rank bar and calls options.nextQuestion, which picks the screen from
 * that stored position.
 */
#include "play/completed_panel.h"

#include "content/lang.h"
#include "core/game.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/buttons.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {
constexpr double kShadowH = 8;
}

NodePtr newCompletedGroup(Game& game, const CompletedOptions& opt) {
    const std::string category = opt.category;
    playFX(game, "final_screen");
    trackEvent(game, "completedGategory", "game");
    trackEvent(game, "completedGategory_" + category, "game");
    if (game.db) game.db->unlock("completed_" + category);

    const double sw = game.device.sw, sh = game.device.sh;
    const OptionsTables& o = game.options.tables();
    NodePtr panel = newGroup();
    panel->name = "completedpanel";

    // Nothing behind the panel reacts: a clear plate from 64 points down, past the bottom.
    NodePtr plate = newRect(panel.get(), sw / 2, 64 + (sh - 40) / 2, sw, sh - 40);
    plate->tint = Color::rgb(0, 0, 0);
    plate->alpha = 0;
    // The plate has alpha 0, hence the explicit flag; its listener returns true to claim each
    // touch.
    plate->isHitTestable = true;
    plate->setTouchListener([](const TouchEvent&) { return true; });
    plate->name = "completedpanel.plate";

    const std::string head = game.lang->get("completed_category_headline");
    auto headShade = newText(game.res(), panel.get(), head, sw / 2, 144, o.headlineFont, 38);
    headShade->tint = Color::rgb(0, 0, 0);
    headShade->alpha = 0.2;
    auto headline = newText(game.res(), panel.get(), head, sw / 2, 140, o.headlineFont, 38);
    headline->name = "completedpanel.headline";

    const std::string body = game.lang->get("completed_category_full");
    NodePtr bodyGroup = newGroup(panel.get());
    bodyGroup->name = "completedpanel.body";
    if (NodePtr shade =
            autoWrappedText(game, body, o.appFont, 28, Color::rgb(0, 0, 0), 260, false, 36)) {
        bodyGroup->insert(shade);
        shade->y += 4;
        shade->alpha = 0.2;
    }
    if (NodePtr light =
            autoWrappedText(game, body, o.appFont, 28, Color::rgb(255, 255, 255), 260, false, 36))
        bodyGroup->insert(light);
    // Squeezed first, then hung from 220 points below the top edge: the headline stays clear
    // above it and the tallest body (200 points) still ends above the more-games button.
    scaleToBox(bodyGroup.get(), 260, 200);
    bodyGroup->x = sw / 2 + 16;
    // The top edge is measured with y at 0, after scaling, because scaling moves it. If it then
    // lies at -12, y becomes 232 and the text starts at 220.
    bodyGroup->y = 0;
    bodyGroup->y = 220 - bodyGroup->contentBounds().y;

    NodeRef panelRef = panel;
    NiceBtnOptions reset;
    reset.type = "cancel";
    reset.fillColor = Color::rgb(255, 135, 0);
    reset.txt = game.lang->get("completed_category_resetbutton");
    // The callback needs the button before it exists, so it gets a shared slot that is filled
    // after creation. The slot is weak because the button keeps this callback, and a strong
    // pointer would make it own itself.
    auto resetButton = std::make_shared<std::weak_ptr<NiceButton>>();
    reset.func = [&game, category, resetButton] {
        auto b = resetButton->lock();
        // `b` also keeps the button alive to the end of the callback, although nextQuestion
        // replaces the panel. canClick stops a second reset.
        if (!b || !b->canClick) return;
        trackEvent(game, "categoryReset", "game");
        // Has to come before nextQuestion, which would otherwise read the old score and show this
        // panel again.
        if (game.db) game.db->updateScore(category, 1, true);
        updateRankBar(game);
        if (game.options.nextQuestion) game.options.nextQuestion();
        b->canClick = false;
    };
    auto rb = createNiceBtn(game, reset);
    if (rb) {
        panel->insert(rb);
        rb->name = "completedpanel.reset";
        rb->x = sw / 2;
        // With sh = 480 and a height of 60 the centre is at 458, so the lowest 8 points lie below
        // the screen.
        rb->y = sh - rb->buttonHeight / 2 + kShadowH;
        *resetButton = rb;
    }

    NiceBtnOptions more;
    more.type = "moregames";
    more.fillColor = Color::rgb(95, 225, 115);
    more.txt = game.lang->get("completed_category_full_button");
    more.func = [&game] {
        if (game.services.urls)
            game.services.urls->openURL(game.options.tables().completedMoreAppsButtonLink);
        // Sent whether or not the link could be opened.
        trackEvent(game, "checkMoreApps", "completed");
    };
    if (auto mb = createNiceBtn(game, more)) {
        panel->insert(mb);
        mb->name = "completedpanel.moregames";
        mb->x = sw / 2;
        // One button height above the reset button, so the two touch.
        mb->y = sh - mb->buttonHeight / 2 + kShadowH - mb->buttonHeight;
    }
    return panel;
}

}  // namespace kb
