#pragma once

#include <optional>

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;

struct SparkePopOptions {
    std::optional<double> x{}, y{};  // default: the screen centre
    double w = 30, h = 30;           // spread
    int amount = 20;
    double time = 200;
    Color color = Color::rgb(255, 255, 255);
    double size = 20;
};

// A one-shot burst of sparks flying out and fading; the group removes itself when the last
// spark is gone. Unparented (the caller inserts it), never null.
NodePtr createSparkePop(Game& game, const SparkePopOptions& opt = {});

struct SparkleGroupOptions {
    double w = 200, h = 20;
    int amount = 20;
    double time = 300;
};

// A field of sparks twinkling over a w × h area about the origin, looping until the group is
// removed. Unparented, never null.
NodePtr createSparkleGroup(Game& game, const SparkleGroupOptions& opt = {});

struct SparkleSwipeOptions {
    double w = 200, h = 40;
    int amount = 50;
    double time = 100;
    double anitime = 800;
    double sparklew = 200;
};

// A one-shot sweep of sparks from x = -w/2 to +w/2; after 2 × anitime it fades out over
// 400 ms and removes itself. Unparented, never null.
NodePtr createSparkleSwipe(Game& game, const SparkleSwipeOptions& opt = {});

}  // namespace kb
