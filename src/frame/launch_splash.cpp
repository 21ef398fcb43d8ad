/*
 * Puts two overlays on the stage root and keeps both in the game: a launch picture that removes
 * itself, and a label that stays.
 */
#include "frame/launch_splash.h"

#include "core/game.h"
#include "toolkit/plates.h"

namespace kb {

void showLaunchSplash(Game& game) {
    Node& root = game.stage().root();
    const double w = game.stage().canvasWidth(), h = game.stage().canvasHeight();
    NodePtr splash = newGroup(&root);
    splash->name = "launchsplash";
    const char* file = game.device.isTall ? "Default-568h@2x.png" : "Default.png";
    // Without a picture the plate and the fade below still run.
    NodePtr img = newImageRect(game.res(), splash.get(), file, w, h);
    if (img) {
        img->x = w / 2, img->y = h / 2;
    }
    // The plate swallows every touch until the splash is gone.
    splash->insert(createTouchCancelPlate(game));
    game.splash = splash;
    Node* self = splash.get();
    // The fade begins after 100 ms and lasts 500, so picture and touch plate leave together at
    // about 600 ms.
    splash->after(100, [self] {
        TweenParams p;
        p.time = 500;
        p.to.alpha = 0.0;
        p.onComplete = [self] { self->removeSelf(); };
        self->tween(std::move(p));
    });
}

void showTestLabel(Game& game) {
    auto label = newText(game.res(), &game.stage().root(), "TEST VERSION",
                         game.stage().canvasWidth() / 2, 0, game.options.tables().appFont, 48);
    label->name = "testlabel";
    // With y at 0, the text hangs down from the top edge.
    label->anchorY = 0;
    label->tint = Color::rgb(255, 0, 0);
    label->alpha = 0.4;
    game.testLabel = label;
}

}  // namespace kb
