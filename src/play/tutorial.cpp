#include "play/tutorial.h"

#include <optional>
#include <string>
#include <vector>

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/effects.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

struct Arrow {
    double x, y, rotation;
};

struct SlideLayout {
    std::vector<Arrow> arrows;
    bool anchorTop;  // text placed by its top centre, otherwise by its bottom centre
    double textY;
    double maxWidth;
    std::optional<double> maxHeight;
};

// Positions are in canvas coordinates and entry 0 belongs to slide 1; showSlide indexes without a
// check, so its number must stay within 1 to 5.
std::vector<SlideLayout> slideLayouts(double cx, double cy) {
    return {
        {{{cx, 360, -90}}, true, 380, 260, std::nullopt},
        {{{cx, 480, 90}}, false, 460, 140, std::nullopt},
        {{{cx, 410, 90}, {60, 410, 140}, {260, 410, 50}}, false, 390, 170, 190},
        {{{cx - 100, 210, 135}}, false, cy - 80, 260, 90},
        {{{cx + 100, 210, 45}}, false, cy - 80, 260, 90},
    };
}

void showSlide(Game& game, Tutorial& tut, int number) {
    if (auto old = tut.current.lock()) old->removeSelf();
    tut.slide = number;
    const double cx = game.device.cx, cy = game.device.cy;
    const SlideLayout layout = slideLayouts(cx, cy)[static_cast<size_t>(number - 1)];

    // The slide's origin is the canvas centre, so its pop grows from the middle.
    NodePtr slide = newGroup(&tut);
    slide->name = "tutorialslide" + std::to_string(number);
    slide->x = cx, slide->y = cy;
    for (const Arrow& a : layout.arrows) {
        NodePtr arrow = newImageRect(game.res(), slide.get(), "images/tutorial_arrow.png", 32, 32);
        if (!arrow) continue;
        arrow->name = "tutorialarrow";
        // With the centre at 160, an arrow listed at x 260 gets the local x 100.
        arrow->x = a.x - cx, arrow->y = a.y - cy;
        arrow->rotation = a.rotation;
    }

    const std::string text =
        game.lang ? game.lang->get("tutorial_text_" + std::to_string(number)) : "";
    NodePtr pair = newGroup(slide.get());
    pair->name = "tutorialtext";
    NodePtr shadow = autoWrappedText(game, text, game.options.tables().appFont, 24,
                                     Color::rgb(0, 0, 0), layout.maxWidth, false, 24);
    NodePtr front = autoWrappedText(game, text, game.options.tables().appFont, 24,
                                    Color::rgb(255, 255, 255), layout.maxWidth, false, 24);
    if (shadow) {
        shadow->alpha = 0.8;
        shadow->x = 0, shadow->y = 2;
        pair->insert(shadow);
    }
    if (front) {
        front->x = 0, front->y = 0;
        pair->insert(front);
    }
    scaleToBox(pair.get(), layout.maxWidth * 1.2, layout.maxHeight);
    // Place the pair (the shadow included) by its top or bottom centre, measured in the
    // slide's own coordinates so a screen still sliding in does not shift it.
    pair->x = 0;
    pair->y = 0;
    const Rect b = pair->contentBounds();
    Point topLeft, bottomRight;
    if (slide->canvasToLocal(b.x, b.y, topLeft) &&
        slide->canvasToLocal(b.x + b.w, b.y + b.h, bottomRight)) {
        const double edge = layout.anchorTop ? topLeft.y : bottomRight.y;
        pair->x = -(topLeft.x + bottomRight.x) / 2;
        // Moves the measured edge onto textY: for a top edge at -30, textY 380 and a centre at
        // 240, y becomes 380 - 240 + 30 = 170, which puts the top at local 140, canvas 380.
        pair->y = layout.textY - cy - edge;
    }
    tut.current = slide;

    slide->alpha = 0;
    TweenParams fade;
    fade.time = 200;
    fade.to.alpha = 1;
    slide->tween(fade);
    popEffect(game, slide.get());
}

}  // namespace

std::shared_ptr<Tutorial> createTutorial(Game& game) {
    auto tut = std::make_shared<Tutorial>();
    tut->name = "tutorial";
    NodePtr plate =
        newRect(tut.get(), game.device.cx, game.device.cy + 50, game.device.sw, game.device.sh);
    plate->name = "tutorialplate";
    plate->tint = Color::rgb(0, 0, 0, 140);
    tut->plate = plate;
    std::weak_ptr<Tutorial> ref = tut;
    Game* g = &game;
    plate->isFocusable = true;
    plate->setTouchListener([g, ref](const TouchEvent& e) {
        auto t = ref.lock();
        if (!t) return false;
        if (e.phase != TouchPhase::Began || !t->reacting) return true;
        playFX(*g, "pop_effect");
        if (t->slide < 5) {
            showSlide(*g, *t, t->slide + 1);
            return true;
        }
        t->reacting = false;
        TweenParams out;
        out.time = 400;
        out.to.alpha = 0;
        Node* self = t.get();
        out.onComplete = [self] { self->removeSelf(); };
        t->tween(out);
        return true;
    });
    showSlide(game, *tut, 1);
    // A player on the keyboard finds the focus on the tutorial, which Enter or Space moves on
    // as a tap would (the keys under it are out of reach until it ends).
    Node* p = plate.get();
    plate->after(0, [g, p] { g->stage().keyFocus().offer(*p); });
    return tut;
}

}  // namespace kb
