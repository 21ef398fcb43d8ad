#include "play/rank_bar.h"

#include <algorithm>
#include <string>

#include "content/lang.h"
#include "core/game.h"
#include "play/top_bar.h"
#include "toolkit/effects.h"
#include "toolkit/scaling.h"
#include "toolkit/sparkles.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {
// The plate is 44 points high; the meter sits 4 points above its centre line.
constexpr double kPlateH = 44;
constexpr double kMeterY = kPlateH / 2 - 4;
constexpr double kFillW = 90;
constexpr double kSideX = 146;
// The top bar's picture is opaque down to 72 points; shown, the rank bar hangs from
// kShownTop, so a side caption's box (accents on capitals at its top) begins below that.
constexpr double kCaptionTop = 72 - RankBar::kShownTop + 0.5;

// The height at which a side caption is centred: on the meter's line, or lower where its box
// would reach under the top bar.
double sideCaptionY(const Node& text) {
    return std::max(kMeterY - 1, kCaptionTop + text.height() / 2);
}

TweenParams ease(double ms, Easing e, std::function<void()> done = {}) {
    TweenParams p;
    p.time = ms;
    p.easing = e;
    p.onComplete = std::move(done);
    return p;
}

// The status text with its placeholders filled in.
std::string statusText(Game& game, const RankValues& v) {
    const std::string rankName = game.lang->get("bar_rank_" + std::to_string(v.currentRank));
    return fillPlaceholders(game.lang->get("bar_status"), {{"XQUESTIONSX", v.shownObjectNo},
                                                           {"XQUESTIONSTOTALX", v.totalObjectsNo},
                                                           {"XRANKX", rankName},
                                                           {"XLEVELX", v.currentLevel},
                                                           {"XLEVELSTOTALX", v.totalLevels},
                                                           {"XLEVELSLEFTX", v.levelsNeeded}});
}
}  // namespace

RankBar::RankBar(Game& game)
    : Node(Kind::Group), game_(game), values_(std::make_shared<RankValues>()) {
    name = "rankbar";
}

void RankBar::build(const RankValues& v) {
    *values_ = v;
    Resources& res = game_.res();
    const double sw = game_.device.sw;
    if (NodePtr plate = newImageRect(res, this, "images/rank_plate.png", sw, kPlateH)) {
        plate->anchorY = 0;
        plate->name = "rankbar.plate";
    }
    if (NodePtr frame = newImageRect(res, this, "images/rank_barplate.png", 112, 22)) {
        frame->y = kMeterY + 1;
        frame->name = "rankbar.meterframe";
    }
    if (NodePtr fill = newImageRect(res, this, "images/rank_bar.png", kFillW, 16)) {
        fill->anchorX = 0;
        fill->x = -kFillW / 2;
        fill->y = kMeterY;
        fill->name = "rankbar.fill";
        fill_ = fill;
    }
    for (int side = 0; side < 2; ++side) {
        NodePtr cap = newImageRect(res, this, "images/rank_barend.png", 8, 16);
        if (!cap) continue;
        cap->x = -kFillW / 2;
        cap->y = kMeterY;
        if (side == 1) {
            cap->xScale = -1;  // the right cap is the left one mirrored
            cap->name = "rankbar.rightcap";
            rightCap_ = cap;
        } else {
            cap->name = "rankbar.leftcap";
            leftCap_ = cap;
        }
    }
    if (NodePtr icon = newImageRect(res, this, "images/rank_rankicon.png", 20, 20)) {
        icon->x = -kSideX, icon->y = kMeterY;
        icon->name = "rankbar.rankicon";
    }
    if (NodePtr icon = newImageRect(res, this, "images/rank_lvlicon.png", 20, 20)) {
        icon->x = kSideX, icon->y = kMeterY;
        icon->name = "rankbar.levelicon";
    }
    buildRankName();
    buildLevelCaption();
    buildObjectNo();

    // The meter toggles the status box; the area stays touchable though it is invisible.
    NodePtr area = newRect(this, 0, kPlateH / 2 - 6, 120, 28);
    area->alpha = 0;
    area->isHitTestable = true;
    area->name = "rankbar.meterarea";
    NodeRef self = weak_from_this();
    area->isFocusable = true;
    area->setTouchListener([self](const TouchEvent& e) {
        if (e.phase == TouchPhase::Ended)
            if (auto bar = std::static_pointer_cast<RankBar>(self.lock())) bar->toggleStatusBox();
        return true;
    });

    // Meter at its fill at once, without animation.
    const double f = std::clamp(v.rankBarScale, 0, 100) / 100.0;
    if (auto fill = fill_.lock()) fill->xScale = f, fill->alpha = v.rankBarScale < 1 ? 0 : 1;
    if (auto cap = rightCap_.lock()) cap->x = -kFillW / 2 + kFillW * f;
    for (NodeRef r : {leftCap_, rightCap_})
        if (auto cap = r.lock()) cap->alpha = v.rankBarScale < 1 ? 0 : 1;
}

void RankBar::placeCaption(NodeRef& slot, const std::shared_ptr<TextNode>& text, double edgeX,
                           double y, double align) {
    if (auto old = slot.lock()) old->removeSelf();
    // The pop grows the caption about its centre; a holder at that centre keeps a left- or
    // right-aligned caption where its edge belongs while it pops.
    NodePtr holder = newGroup(this);
    holder->name = text->name + ".holder";
    // A left-aligned text 60 wide with its edge at -134 puts the holder at -134 + 30 = -104;
    // right-aligned at 134, the holder goes to 104.
    holder->x = edgeX + (0.5 - align) * text->width();
    holder->y = y;
    holder->insert(text);
    text->x = 0, text->y = 0;
    slot = holder;
    popEffect(game_, holder.get());
}

void RankBar::buildRankName() {
    const std::string text =
        makeUppercase(game_.lang->get("bar_rank_" + std::to_string(values_->currentRank)));
    auto t = newText(game_.res(), nullptr, text, 0, 0, game_.options.tables().headlineFont, 16);
    scaleToBox(t.get(), 72, std::nullopt);
    t->name = "rankbar.rankname";
    placeCaption(rankName_, t, -kSideX + 10 + 2, sideCaptionY(*t), 0);
}

void RankBar::buildLevelCaption() {
    const std::string text =
        makeUppercase(game_.lang->get("bar_level") + "  " + std::to_string(values_->currentLevel));
    auto t = newText(game_.res(), nullptr, text, 0, 0, game_.options.tables().headlineFont, 14);
    t->name = "rankbar.level";
    placeCaption(levelCaption_, t, 0, kMeterY, 0.5);
}

void RankBar::buildObjectNo() {
    auto t = newText(game_.res(), nullptr, std::to_string(values_->shownObjectNo), 0, 0,
                     game_.options.tables().headlineFont, 16);
    scaleToBox(t.get(), 72, std::nullopt);
    t->name = "rankbar.objectno";
    placeCaption(objectNo_, t, kSideX - 10 - 2, sideCaptionY(*t), 1);
}

void RankBar::scaleBar(int percent) {
    const double f = std::clamp(percent, 0, 100) / 100.0;
    const double visible = percent < 1 ? 0 : 1;
    // The meter's animation uses the engine's default tween length.
    const double ms = TweenParams().time;
    if (game_.options.reducedMotion) {
        // The meter stands at its new fill at once and brightens over the same time.
        if (auto fill = fill_.lock()) {
            fill->cancelTweens();
            fill->xScale = f, fill->alpha = visible;
            if (visible > 0) highlightInPlace(fill.get(), ms);
        }
        if (auto cap = rightCap_.lock()) {
            cap->cancelTweens();
            cap->x = -kFillW / 2 + kFillW * f, cap->alpha = visible;
        }
        if (auto cap = leftCap_.lock()) cap->cancelTweens(), cap->alpha = visible;
        return;
    }
    if (auto fill = fill_.lock()) {
        TweenParams p = ease(ms, Easing::InOutQuad);
        p.to.alpha = visible, p.to.xScale = f;
        fill->tween(p);
    }
    if (auto cap = rightCap_.lock()) {
        TweenParams p = ease(ms, Easing::InOutQuad);
        p.to.x = -kFillW / 2 + kFillW * f, p.to.alpha = visible;
        cap->tween(p);
    }
    if (auto cap = leftCap_.lock()) {
        TweenParams p = ease(ms, Easing::InOutQuad);
        p.to.alpha = visible;
        cap->tween(p);
    }
}

// The values are copied before any timer starts, and each step reads the copy when it fires. If a
// second update arrives within 800 ms, steps still pending from the first therefore show the newer
// values.
void RankBar::update(const RankValues& v) {
    *values_ = v;
    auto later = [this](double ms, void (RankBar::*step)()) {
        after(ms, [this, step] { (this->*step)(); });
    };
    later(200, &RankBar::buildRankName);
    // Reads values_ and not v, because v is a reference that may no longer be valid when the timer
    // fires.
    after(400, [this] { scaleBar(values_->rankBarScale); });
    later(600, &RankBar::buildLevelCaption);
    later(800, &RankBar::buildObjectNo);

    SparkleSwipeOptions o;
    o.w = 1.4 * game_.device.sw;
    o.h = 20;
    o.sparklew = 100;
    o.amount = 20;
    o.time = 120;
    o.anitime = 1200;
    if (NodePtr swipe = createSparkleSwipe(game_, o)) {
        insert(swipe);
        swipe->y = kMeterY;
    }
}

void RankBar::show() {
    cancelTween(slideY_);
    cancelTween(slideAlpha_);
    if (game_.options.reducedMotion) {
        // In place, fading in over the slide's time.
        y = kShownTop;
        TweenParams fade = ease(400, Easing::Linear);
        fade.to.alpha = 1.0;
        slideAlpha_ = tween(fade);
        return;
    }
    TweenParams fade = ease(40, Easing::Linear);
    fade.to.alpha = 1.0;
    slideAlpha_ = tween(fade);
    TweenParams slide = ease(400, Easing::OutBounce);
    slide.to.y = kShownTop;
    slideY_ = tween(slide);
}

void RankBar::hide() {
    cancelTween(slideY_);
    cancelTween(slideAlpha_);
    slideAlpha_ = 0;
    if (game_.options.reducedMotion) {
        // It fades out where it is and is put away once unseen.
        TweenParams fade = ease(400, Easing::Linear);
        fade.to.alpha = 0.0;
        fade.onComplete = [this] { y = kHiddenTop; };
        slideY_ = tween(fade);
        return;
    }
    TweenParams slide = ease(400, Easing::InOutQuad);
    slide.to.y = kHiddenTop, slide.to.alpha = 0.0;
    slideY_ = tween(slide);
}

void RankBar::toggleStatusBox() {
    if (statusIsShown())
        hideStatusBox(200);
    else
        showStatusBox();
}

void RankBar::showStatusBox() {
    if (statusIsShown()) return;
    const OptionsTables& o = game_.options.tables();
    const std::string text = statusText(game_, *values_);
    NodePtr box = newGroup(this);
    box->name = "rankbar.status";
    NodePtr shade =
        autoWrappedText(game_, text, o.appFont, 18, Color::rgb(0, 0, 0), 300, false, 21);
    NodePtr light =
        autoWrappedText(game_, text, o.appFont, 18, Color::rgb(255, 255, 255), 300, false, 21);
    const double textH = light ? light->contentBounds().h : 0;
    NodePtr plate = newRect(box.get(), 0, (textH + 20) / 2, game_.device.sw + 4, textH + 20);
    plate->tint = Color{0, 0, 0, 160};
    plate->strokeColor = Color{255, 255, 255, 160};
    plate->strokeWidth = 1;
    if (shade) {
        box->insert(shade);
        shade->x = 1, shade->y = (textH + 20) / 2 + 2;
        shade->alpha = 0.6;
    }
    if (light) {
        box->insert(light);
        light->x = 0, light->y = (textH + 20) / 2;
    }
    // Its top centre sits 12 points above the plate's bottom edge.
    box->y = kPlateH - 12;
    box->alpha = 0;
    box->isHitTestable = true;
    statusBox_ = box;
    NodeRef self = weak_from_this();
    box->isFocusable = true;
    box->setTouchListener([self](const TouchEvent& e) {
        if (e.phase == TouchPhase::Ended)
            if (auto bar = std::static_pointer_cast<RankBar>(self.lock())) bar->hideStatusBox(200);
        return true;
    });
    TweenParams fadeIn = ease(600, Easing::Linear);
    fadeIn.to.alpha = 1.0;
    box->tween(fadeIn);
    statusTimer_ = box->after(5000, [self] {
        if (auto bar = std::static_pointer_cast<RankBar>(self.lock())) bar->hideStatusBox(600);
    });
}

void RankBar::hideStatusBox(double fadeMs) {
    NodePtr box = statusBox_.lock();
    if (!box) return;
    // The timer and the touch listener both close whatever box the bar currently shows. Left
    // active on a fading box, either could close a fresh one opened in the meantime.
    box->cancelTimer(statusTimer_);
    statusBox_.reset();
    // The box no longer counts as shown while it fades, so the next tap opens a fresh one.
    box->setTouchListener({});
    // Stops a fade-in that is still running, which would otherwise work against the fade-out.
    box->cancelTweens();
    // The tween runs on the box itself, so the callback takes a plain pointer and does not make
    // the box own itself.
    Node* b = box.get();
    TweenParams fadeOut = ease(fadeMs, Easing::Linear, [b] { b->removeSelf(); });
    fadeOut.to.alpha = 0.0;
    box->tween(fadeOut);
}

}  // namespace kb
