#include "play/feedback_mark.h"

#include "core/game.h"
#include "play/answer_row.h"

namespace kb {

NodePtr createFeedbackMark(Node* parent, bool right, double x, double y, double diameter) {
    NodePtr mark = newGroup(parent);
    mark->name = right ? "feedbackmark.right" : "feedbackmark.wrong";
    mark->x = x, mark->y = y;
    const double r = diameter / 2;
    NodePtr disc = newCircle(mark.get(), 0, 0, r);
    disc->name = "feedbackmark.disc";
    disc->tint = right ? kRightTint : kWrongTint;
    // A dark rim: the disc reads on the white tiles and on the coloured backgrounds alike.
    disc->strokeColor = Color::rgb(0, 0, 0, 200);
    disc->strokeWidth = diameter * 0.06;
    const double w = diameter * 0.13, k = r * 0.5;
    auto stroke = [&](double x1, double y1, double x2, double y2) {
        NodePtr line = newLine(mark.get(), x1, y1, x2, y2, w);
        line->name = "feedbackmark.stroke";
        line->tint = Color::rgb(255, 255, 255);
    };
    if (right) {
        stroke(-k, 0, -k * 0.3, k * 0.7);
        stroke(-k * 0.3, k * 0.7, k, -k * 0.6);
    } else {
        stroke(-k, -k, k, k);
        stroke(-k, k, k, -k);
    }
    return mark;
}

void shakeRow(Game& game, AnswerRow& row) {
    if (game.options.reducedMotion) return;
    if (!row.restX) row.restX = row.x;
    const double rest = *row.restX;
    // A shake that starts while one runs begins again from the rest position.
    row.cancelTweens();
    row.x = rest;
    const double offsets[] = {7, -7, 5, -5, 2, 0};
    double at = 0;
    for (const double dx : offsets) {
        TweenParams t;
        t.time = 55;
        t.delay = at;
        t.to.x = rest + dx;
        row.tween(t);
        at += t.time;
    }
}

}  // namespace kb
