/*
 * Counts qualifying moments in a small text file and, when the count reaches a multiple of the
 * caller's period, queues a modal question whose answer decides what is written back. offerRating
 * raises the counter and either writes it at once or hands the number to the queued prompt;
 * showPrompt passes that same number to the buttons, and answer writes it or replaces it with the
 * "never" value. promptOpen_ covers the whole span from the request to the answer, including the
 * wait in the queue. The prompt's callbacks hold it weakly, so they do nothing once it is gone.
 */
#include "promo/rating_prompt.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <random>

#include "content/lang.h"
#include "core/game.h"
#include "platform/atomic_file.h"
#include "platform/file_writer.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/buttons.h"
#include "toolkit/modal_queue.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

constexpr const char* kCounterFile = "r.cfg";
// Counting starts at 0 and goes up, so a count can never run into this value.
constexpr long long kNever = -1;
// The hints menu's rating action pays under the same flag.
constexpr const char* kRateFlag = "bonus_rate";
constexpr double kRewardDelayMs = 1000;

// After the early return at least one other character is known to exist, so find_last_not_of
// cannot come back with npos.
std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

// The whole trimmed text must be one number: "12\n" reads as 12, while "12x" and an empty file
// read as 0.
long long readRatingCounter(const Game& game) {
    auto text = readFile(game.services.files.get(), game.paths.documents / kCounterFile);
    if (!text) return 0;
    const std::string t = trimmed(*text);
    long long v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character it cannot use without reporting an error, so for
    // "12x" only the comparison of `end` with the end of the text notices the rest.
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return 0;
    // Below -1 would count up to 0, which every period divides: no such counter is written.
    return v < kNever ? 0 : v;
}

bool writeRatingCounter(const Game& game, long long counter) {
    const auto file = game.paths.documents / kCounterFile;
    if (FileWriter* files = game.services.files.get()) {
        files->write(file, std::to_string(counter));
        // True here means that the write was handed over, not that the file has been replaced.
        return true;
    }
    return writeFileAtomically(file, std::to_string(counter));
}

// Both events go out before the opener is looked at, so the wish to rate is counted even where no
// page can be opened.
void rateTheApp(Game& game, const std::string& source) {
    trackEvent(game, "rateOpened", "rate");
    trackEvent(game, "rateOpened_" + source, "rate");
    if (!game.services.urls) return;
    // No rating popup of the platform's own here: the store's page, and where its app link
    // cannot be opened (the desktop), the store's web page of the game.
    if (game.services.urls->openURL(game.options.tables().rateLink)) return;
    const std::string web =
        game.settings.get(game.device.isAndroid ? "rateWebLinkAndroid" : "rateWebLinkIos");
    // The empty test comes first, so a missing build setting ends in the message and openURL is
    // not called without an address.
    if (web.empty() || !game.services.urls->openURL(web))
        game.print("rate: the store's rating page did not open");
}

int ratingReward(const Game& game) {
    const auto& values = game.options.tables().bonusActionsValues;
    auto it = values.find("rate");
    return it != values.end() ? it->second : 3;
}

bool payRatingReward(Game& game) {
    if (!game.db || game.db->isUnlocked(kRateFlag)) return false;
    // The flag is set before the timer starts, so a second call during the delay already finds it
    // and returns false.
    game.db->unlock(kRateFlag);
    trackEvent(game, "rate", "bonushints_unlocked");
    const int reveals = ratingReward(game);
    Game* g = &game;
    // Held weakly so that the pending timer does not keep the store alive; if the store is gone by
    // then, the sound still plays but nothing is granted.
    std::weak_ptr<PlayerStore> store = game.db;
    // On the stage root, which is never removed: the prompt is gone by then.
    game.stage().root().after(kRewardDelayMs, [g, store, reveals] {
        playFX(*g, "ka_ching");
        if (auto db = store.lock()) db->changeReveals(reveals);
    });
    return true;
}

// With a period of 10 and a stored 9, the count becomes 10 and the prompt is requested. "Not now"
// then writes 10, the following moments write 11 to 19, and 20 asks again.
void RatingPrompt::offerRating(int every) {
    // A period of 0 would make the remainder below a division by zero.
    if (every < 1) every = 10;
    long long counter = readRatingCounter(game_);
    if (counter == kNever) return;
    // At the largest value the count stands still, because a signed overflow would be undefined.
    if (counter < std::numeric_limits<long long>::max()) ++counter;
    // A due moment that finds a prompt already open or waiting falls through and is merely
    // counted.
    if (counter % every == 0 && !promptOpen_) {
        promptOpen_ = true;
        // One modal at a time: the prompt waits for a promotion or an alert to close. The
        // counter is written by the answer, whenever it comes.
        Modal m;
        m.key = "rateprompt";
        std::weak_ptr<RatingPrompt> self = weak_from_this();
        // Runs when the queue lets the prompt open, which may be long after the request, so the
        // count travels by value. showPrompt sets layer_, and the queue gets that layer as the
        // open modal.
        m.open = [self, counter]() -> NodeRef {
            auto p = self.lock();
            if (!p) return {};
            p->showPrompt(counter);
            return p->layer_;
        };
        // The prompt has no close control: Escape and Return answer "not now".
        m.escape = [self, counter] {
            if (auto p = self.lock()) p->answer("no", counter);
        };
        // A refused request leaves the file as it was. With 9 still stored, the next moment
        // reaches 10 again and makes a new request.
        if (!modalQueue(game_).request(std::move(m))) promptOpen_ = false;
        return;
    }
    writeRatingCounter(game_, counter);
}

// The first answer wins: a second tap, or Escape after a button, finds promptOpen_ cleared and
// returns before it could pay or write anything.
void RatingPrompt::answer(const std::string& which, long long counter) {
    if (!promptOpen_) return;
    if (auto l = layer_.lock()) l->removeSelf();
    modalQueue(game_).closed(layer_);
    trackEvent(game_, "rate_" + which, "promo");
    if (which == "rate") {
        rateTheApp(game_, "popup");
        // The prompt's text promises the hints.
        payRatingReward(game_);
    }
    // "Not now" keeps the count the prompt was opened with, so a full period passes before the
    // next prompt.
    if (which == "rate" || which == "never") counter = kNever;
    writeRatingCounter(game_, counter);
    promptOpen_ = false;
}

void RatingPrompt::showPrompt(long long counter) {
    const DeviceProfile& d = game_.device;
    const OptionsTables& o = game_.options.tables();
    NodePtr layer = newGroup(&game_.stage().root());
    layer->name = "rateprompt";
    // layer_ is a weak reference: the stage owns the layer, and answer reaches it through this to
    // remove it.
    layer_ = layer;

    NodePtr fade = newImageRect(game_.res(), layer.get(), "q_promo/fade.png", d.sw, d.sh);
    if (!fade) {
        fade = newRect(layer.get(), 0, 0, d.sw, d.sh);
        fade->tint = Color::rgb(0, 0, 0);
    }
    fade->name = "rateprompt.fade";
    fade->x = d.cx, fade->y = d.cy;
    fade->alpha = 0;
    fade->isHitTestable = true;
    // Claims the touches that land on the fade, so that what lies under the prompt does not react
    // to them.
    fade->setTouchListener([](const TouchEvent&) { return true; });
    fade->tween(TweenParams{300, 0, Easing::Linear, TweenProps{.alpha = 0.5}, {}});

    NodePtr panel = newGroup(layer.get());
    panel->name = "rateprompt.panel";
    panel->x = d.cx, panel->y = d.cy;
    if (NodePtr plate =
            newImageRect(game_.res(), panel.get(), "q_infoscreen/infoplate.png", d.sw, d.sh)) {
        plate->name = "rateprompt.plate";
    } else {
        NodePtr r = newRoundedRect(panel.get(), 0, 0, d.sw - 20, d.sh - 40, 12);
        r->tint = Color::rgb(250, 246, 236);
    }

    auto headline =
        newText(game_.res(), panel.get(), makeUppercase(game_.lang->get("rateHeadline")), 0, -180,
                o.appFont, 28, 0, TextAlign::Center);
    headline->name = "rateprompt.headline";
    headline->tint = Color::rgb(0, 0, 0);
    if (headline->width() > d.sw * 0.6) headline->setWidth(d.sw * 0.6);

    // Uses the same function as payRatingReward, so the number promised and the number paid come
    // from one option.
    const std::string message =
        fillPlaceholders(game_.lang->get("rateText"), {{"XBONUSAMOUNTX", ratingReward(game_)}});
    NodePtr block = newGroup(panel.get());
    block->name = "rateprompt.message";
    // A white copy 4 points lower lifts the dark text off the plate.
    if (NodePtr under = autoWrappedText(game_, message, o.appFont, 28, Color::rgb(255, 255, 255),
                                        d.sw * 0.68)) {
        under->x = 0, under->y = 4;
        under->alpha = 0.4;
        block->insert(under);
    }
    if (NodePtr over =
            autoWrappedText(game_, message, o.appFont, 28, Color::rgb(0, 0, 0), d.sw * 0.68)) {
        over->x = 0, over->y = 0;
        over->alpha = 0.7;
        block->insert(over);
    }
    // Both copies are scaled as one group, so the light copy keeps its place relative to the dark
    // one when a long translation has to shrink.
    scaleToBox(block.get(), d.sw * 0.8, 190);
    block->y = -70;

    std::weak_ptr<RatingPrompt> self = weak_from_this();
    // Captures by reference, which is fine because it is called only inside this function. The
    // button's own callback runs after showPrompt has returned and therefore copies `which`,
    // `counter` and the weak pointer.
    auto addAnswer = [&](const std::string& which, const std::string& key, Color caption,
                         Color back, double scale, double y) {
        ButtonOptions b;
        b.txt = game_.lang->get(key);
        b.color = caption;
        b.bgcolor = back;
        b.xWholeScaler = b.yWholeScaler = scale;
        b.func = [self, which, counter] {
            if (auto p = self.lock()) p->answer(which, counter);
        };
        auto button = createButton(game_, b);
        button->name = "rateprompt." + which;
        // The keyboard's focus starts on "not now", which changes nothing.
        button->isSafeChoice = which == "no";
        button->x = 0, button->y = y;
        panel->insert(button);
    };
    addAnswer("rate", "rateBtn", Color::rgb(255, 255, 255), Color::rgb(255, 155, 0), 0.5, 70);
    addAnswer("no", "rateNotNow", Color::rgb(200, 200, 200), Color::rgb(55, 55, 55), 0.4, 136);
    addAnswer("never", "rateNever", Color::rgb(180, 180, 180), Color::rgb(55, 55, 55), 0.3, 190);

    trackEvent(game_, "rate_display", "promo");

    const double rest = d.cy;
    if (game_.options.reducedMotion) {
        // It fades in at its place over the fall's and the bounce's time.
        panel->y = rest;
        panel->alpha = 0;
        // 775 is 600 + 100 + 75, the lengths of the three tweens below; a change to one of them
        // belongs here too.
        panel->tween(TweenParams{775, 0, Easing::Linear, TweenProps{.alpha = 1}, {}});
        return;
    }
    // It falls in from two panel heights above, tilted, turns upright and bounces once.
    std::mt19937 rng(static_cast<std::uint32_t>(game_.nowSeconds()));
    panel->rotation = std::uniform_int_distribution<int>(-39, 40)(rng);
    panel->y = rest - 2 * d.sh;
    // Weak, because the player may answer while the panel is still moving: the lock then fails and
    // the chain of tweens ends.
    NodeRef panelRef = panel;
    auto settle = [panelRef, rest] {
        if (auto q = panelRef.lock())
            q->tween(TweenParams{75, 0, Easing::InQuad, TweenProps{.y = rest}, {}});
    };
    auto bounce = [panelRef, rest, settle] {
        if (auto p = panelRef.lock())
            p->tween(TweenParams{100, 0, Easing::OutQuad, TweenProps{.y = rest - 20}, settle});
    };
    // Each tween starts the next from its completion callback. With a height of 800 and a centre
    // at 400, the panel starts at -1200, falls to 400, hops to 380 and settles at 400.
    panel->tween(TweenParams{600, 0, Easing::InQuad, TweenProps{.y = rest, .rotation = 0}, bounce});
}

}  // namespace kb
