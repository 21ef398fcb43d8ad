#include "frame/bench_scene.h"

#include <cmath>
#include <string>

#include "frame/game.h"

namespace kb {

namespace {
NodePtr imageOr(Game& g, Node* parent, const std::string& file, double w, double h,
                Color fallback) {
    NodePtr n = newImageRect(g.res(), parent, file, w, h);
    if (!n) {
        n = newRoundedRect(parent, 0, 0, w, h, 6);
        n->tint = fallback;
    }
    return n;
}
}  // namespace

void buildBenchScene(Game& game) {
    Node& root = game.stage().root();
    NodePtr scene = newGroup(&root);
    scene->name = "benchscene";
    NodePtr bg = imageOr(game, scene.get(), "images/bgr.png", 320, 568, Color::rgb(255, 214, 102));
    bg->x = 160, bg->y = 284;
    const char* labels[3] = {"LEVEL 3", "Solve the word!", "RANK: EXPLORER"};
    for (int i = 0; i < 3; ++i) {
        auto t = newText(game.res(), scene.get(), labels[i], 160, 40 + i * 24.0,
                         game.options.appFont, 18);
        t->tint = Color::rgb(40, 40, 90);
    }
    const double px[2] = {88, 232}, rot[2] = {-4, 3};
    for (int i = 0; i < 2; ++i) {
        NodePtr frame = imageOr(game, scene.get(), "images/qq_photoframe.png", 150, 150,
                                Color::rgb(255, 255, 255));
        frame->x = px[i], frame->y = 190, frame->rotation = rot[i];
        std::string photo = "content/arcade/arcade_curling_" + std::to_string(i + 1) + ".jpg";
        NodePtr p = imageOr(game, scene.get(), photo, 120, 120, Color::rgb(120, 170, 220));
        p->x = px[i], p->y = 190, p->rotation = rot[i];
    }
    const std::string word = "KELLABYGAME";
    for (int i = 0; i < 11; ++i) {
        int row = i < 6 ? 0 : 1, col = row == 0 ? i : i - 6;
        double x = 160 + (col - (row == 0 ? 2.5 : 2.0)) * 40, y = 300 + row * 40;
        NodePtr tile =
            imageOr(game, scene.get(), "images/tile_empty.png", 36, 36, Color::rgb(250, 250, 250));
        tile->x = x, tile->y = y;
        auto t = newText(game.res(), scene.get(), std::string(1, word[static_cast<size_t>(i)]), x,
                         y, game.options.tileFont, 22);
        t->tint = Color::rgb(50, 50, 50);
    }
    const std::string keys = "ABCDEFGHIJKLMN";
    for (int i = 0; i < 14; ++i) {
        int row = i / 5, col = i % 5;
        double x = 160 + (col - (row == 2 ? 1.5 : 2.0)) * 52, y = 400 + row * 52;
        NodePtr key =
            imageOr(game, scene.get(), "images/tile_white.png", 46, 46, Color::rgb(90, 160, 250));
        key->x = x, key->y = y;
        auto t = newText(game.res(), scene.get(), std::string(1, keys[static_cast<size_t>(i)]), x,
                         y, game.options.tileFont, 24);
        t->tint = Color::rgb(255, 255, 255);
    }
    auto sparkles = std::make_shared<std::vector<NodeRef>>();
    for (int i = 0; i < 60; ++i) {
        NodePtr s = imageOr(game, scene.get(), "images/spark_glow.png", 20, 20,
                            Color::rgb(255, 255, 200, 200));
        sparkles->push_back(s);
    }
    Scheduler& timer = game.timer();
    auto move = [sparkles, &timer] {
        double f = static_cast<double>(timer.frame());
        for (size_t i = 0; i < sparkles->size(); ++i) {
            auto s = (*sparkles)[i].lock();
            if (!s) continue;
            double k = static_cast<double>(i);
            s->x = 160 + 140 * std::sin(f * 0.02 + k * 0.7);
            s->y = 284 + 260 * std::cos(f * 0.013 + k * 1.3);
            s->alpha = 0.3 + 0.6 * std::fabs(std::sin(f * 0.05 + k));
            s->rotation = std::fmod(f * 2 + k * 10, 360);
        }
    };
    move();
    timer.every(1000.0 / 60.0, 0, move, scene);
}

}  // namespace kb
