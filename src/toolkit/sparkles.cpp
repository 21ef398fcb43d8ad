#include "toolkit/sparkles.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/game.h"
#include "toolkit/shuffle.h"

namespace kb {

namespace {

using Rng = std::shared_ptr<std::mt19937>;

constexpr double kTwoTo32 = 4294967296.0;

// The low 32 bits of a clock reading: a seed needs its variation, not its size, and the
// microseconds outgrow 32 bits after 71.6 minutes.
std::uint32_t low32Bits(double v) {
    // Converting a negative or non-finite double to an unsigned integer is undefined, so these
    // give 0. Larger values wrap: 4294967297 gives 1.
    if (!std::isfinite(v) || v < 0) return 0;
    return static_cast<std::uint32_t>(std::fmod(std::floor(v), kTwoTo32));
}

// Seeded from the game's clock, so a headless run draws the same sparks every time.
Rng makeRng(Game& game) {
    // The seconds alone would give effects started within the same second the same sparks, so the
    // finer stage time is mixed in.
    const auto seed =
        static_cast<std::uint32_t>(game.nowSeconds()) ^ low32Bits(game.stage().now() * 1000.0);
    return std::make_shared<std::mt19937>(seed);
}

// A random whole number from 1 to n (1 when n is below 1, at most 2^32 - 1).
double randomUpTo(std::mt19937& rng, double n) {
    const double whole = std::min(std::floor(n), kTwoTo32 - 1);
    // Written as a negation so that NaN, which fails every comparison, also gives 1 and does not
    // reach the cast.
    if (!(whole >= 1)) return 1;
    return drawUniform(rng, static_cast<std::uint32_t>(whole));
}

// 1 − k/10 for a random k from 1 to 5.
double randomScale(std::mt19937& rng) {
    return 1.0 - randomUpTo(rng, 5) / 10.0;
}

// A random whole offset from 1 to span, minus half the span.
double randomOffset(std::mt19937& rng, double span) {
    // A span of 30 gives -14 to 15.
    return randomUpTo(rng, span) - span / 2;
}

NodePtr newSpark(Game& game, Node* parent, const char* path, double size) {
    NodePtr spark = newImageRect(game.res(), parent, path, size, size);
    // The circle takes a radius, so half the size gives it the same extent as the picture.
    if (!spark) spark = newCircle(parent, 0, 0, size / 2);
    spark->name = "spark";
    return spark;
}

}  // namespace

NodePtr createSparkePop(Game& game, const SparkePopOptions& opt) {
    NodePtr group = newGroup();
    group->name = "sparkepop";
    group->x = opt.x.value_or(game.device.cx);
    group->y = opt.y.value_or(game.device.cy);
    Rng rng = makeRng(game);
    auto left = std::make_shared<int>(0);
    // Under reduced motion no spark flies: the empty group goes on the next frame below.
    const int amount = game.options.reducedMotion ? 0 : opt.amount;
    NodeRef groupRef = group;
    for (int i = 0; i < amount; ++i) {
        NodePtr spark = newImageRect(game.res(), group.get(), "images/spark_glowcircle.png",
                                     opt.size, opt.size);
        // Without the picture a drawn circle of the spark's size stands in.
        if (!spark) spark = newCircle(group.get(), 0, 0, opt.size);
        spark->name = "spark";
        spark->tint = opt.color;
        spark->xScale = spark->yScale = randomScale(*rng);
        spark->alpha = 1;
        const double time = opt.time + randomUpTo(*rng, opt.time);
        Node* sp = spark.get();
        ++*left;
        spark->tween(TweenParams{
            time, 0, Easing::OutQuad,
            TweenProps{
                .x = randomOffset(*rng, opt.w), .y = randomOffset(*rng, opt.h), .alpha = 0.0},
            [sp, groupRef, left] {
                sp->removeSelf();
                if (--*left > 0) return;
                if (auto g = groupRef.lock()) g->removeSelf();
            }});
    }
    if (amount <= 0) {
        // Nothing to show: the group goes on the next frame rather than lingering.
        Node* self = group.get();
        group->after(0, [self] { self->removeSelf(); });
    }
    return group;
}

namespace {

// What one spark keeps between rounds. The pending tween callback holds it, while the spark itself
// is held weakly, so the loop does not keep a dropped node alive.
struct FieldSpark {
    NodeRef spark;
    Rng rng;
    double w, h, delay, duration;
};

// Runs one round and starts the next from the end of its fade-out. Place and scale are drawn
// afresh while the spark is transparent, so the jump is not seen.
void twinkle(const std::shared_ptr<FieldSpark>& f) {
    auto s = f->spark.lock();
    if (!s || s->isRemoved()) return;
    s->x = randomOffset(*f->rng, f->w);
    s->y = randomOffset(*f->rng, f->h);
    s->xScale = s->yScale = randomScale(*f->rng);
    s->tween(TweenParams{f->duration, f->delay, Easing::OutQuad, TweenProps{.alpha = 1.0}, {}});
    // Starts as the fade-in ends, so a round lasts delay + 2 × duration: 903 to 1800 ms with the
    // default time of 300.
    s->tween(TweenParams{f->duration, f->delay + f->duration, Easing::InQuad,
                         TweenProps{.alpha = 0.0}, [f] { twinkle(f); }});
}

}  // namespace

NodePtr createSparkleGroup(Game& game, const SparkleGroupOptions& opt) {
    NodePtr group = newGroup();
    group->name = "sparklegroup";
    Rng rng = makeRng(game);
    // Under reduced motion the field stays empty: nothing twinkles.
    const int amount = game.options.reducedMotion ? 0 : opt.amount;
    for (int i = 0; i < amount; ++i) {
        NodePtr spark = newSpark(game, group.get(), "images/spark_glow.png", 20);
        spark->alpha = 0;
        auto f = std::make_shared<FieldSpark>();
        f->spark = spark;
        f->rng = rng;
        f->w = opt.w, f->h = opt.h;
        f->delay = opt.time + randomUpTo(*rng, opt.time);
        f->duration = opt.time + randomUpTo(*rng, opt.time);
        twinkle(f);
    }
    return group;
}

namespace {

// State shared by all sparks of one sweep: they read the leader's position to start from, and done
// ends their loops.
struct Sweep {
    NodeRef leader;
    Rng rng;
    bool done = false;
    double h, sparklew;
};

void sweepSpark(const std::shared_ptr<Sweep>& sw, NodeRef sparkRef, double duration) {
    auto s = sparkRef.lock();
    auto leader = sw->leader.lock();
    if (!s || s->isRemoved() || !leader) return;
    // Each round starts where the leader is now, which makes the trail travel although a spark
    // knows only its own path.
    s->x = leader->x, s->y = leader->y;
    s->alpha = 0;
    s->xScale = s->yScale = randomScale(*sw->rng);
    s->tween(TweenParams{
        duration,
        0,
        Easing::OutQuad,
        TweenProps{
            .x = s->x + sw->sparklew, .y = s->y + randomOffset(*sw->rng, sw->h), .alpha = 1.0},
        {}});
    s->tween(TweenParams{duration, duration, Easing::InQuad, TweenProps{.alpha = 0.0},
                         [sw, sparkRef, duration] {
                             // A spark under way when the leader arrives finishes its round and is
                             // then not started again.
                             if (!sw->done) sweepSpark(sw, sparkRef, duration);
                         }});
}

}  // namespace

NodePtr createSparkleSwipe(Game& game, const SparkleSwipeOptions& opt) {
    NodePtr group = newGroup();
    group->name = "sparkleswipe";
    auto sw = std::make_shared<Sweep>();
    sw->rng = makeRng(game);
    sw->h = opt.h, sw->sparklew = opt.sparklew;

    NodePtr leader = newSpark(game, group.get(), "images/spark_glow.png", 20);
    leader->name = "leader";
    leader->alpha = 0;
    leader->x = -opt.w / 2;
    sw->leader = leader;
    leader->tween(TweenParams{opt.anitime, 0, Easing::Linear, TweenProps{.x = opt.w / 2},
                              [sw] { sw->done = true; }});

    // Under reduced motion the leader still crosses unseen, so the sweep ends when it would
    // have, but no spark follows it.
    const int amount = game.options.reducedMotion ? 0 : opt.amount;
    for (int i = 0; i < amount; ++i) {
        NodePtr spark = newSpark(game, group.get(), "images/spark_glow.png", 40);
        sweepSpark(sw, spark, opt.time + randomUpTo(*sw->rng, opt.time));
    }

    Node* self = group.get();
    group->after(2 * opt.anitime, [self] {
        self->tween(TweenParams{400, 0, Easing::Linear, TweenProps{.alpha = 0.0},
                                [self] { self->removeSelf(); }});
    });
    return group;
}

}  // namespace kb
