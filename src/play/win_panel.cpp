/*
 * Builds the panel shown over the question screen after a right answer and handles its share
 * reward. createWinPanel lays out the plate, a headline (rank-up or praise), the buttons and the
 * level section at their final size and place, and only then starts the staggered entrances, which
 * take the current look as their target. A tap on the share button goes through shareRelease to
 * the social post, and a successful outcome reaches triggerLock, which pays after a delay.
 * Callbacks hold the panel weakly, so it may be gone by the time they run.
 */
#include "play/win_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "content/lang.h"
#include "core/game.h"
#include "core/seams.h"
#include "play/answer_row.h"
#include "play/question_screen.h"
#include "play/rank_rules.h"
#include "play/solve_rules.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/buttons.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"
#include "toolkit/sound.h"
#include "toolkit/sparkles.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

constexpr double kTextWidth = 256;  // 80 % of the canvas width
constexpr double kBonusGap = 4;     // between the word tiles and the bonus row under them

// Without a language table the key itself is shown.
std::string text(Game& game, const std::string& key) {
    return game.lang ? game.lang->get(key) : key;
}

// The bounds of `n` in the coordinates of `space` (neither is rotated).
Rect boundsIn(const Node& n, const Node& space) {
    // contentBounds() is in canvas coordinates, so both corners are converted to the target space.
    // If that fails, the canvas bounds are returned unconverted.
    const Rect w = n.contentBounds();
    Point a, b;
    if (!space.canvasToLocal(w.x, w.y, a) || !space.canvasToLocal(w.x + w.w, w.y + w.h, b))
        return w;
    // Taking the minimum and the absolute difference keeps the size positive even if a mirrored
    // scale swaps the corners.
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Moves a group's origin to the centre of its content without moving what it shows, so an
// entrance grows it from the middle.
void recentre(const NodePtr& group) {
    // A group without a parent or children has nothing to move.
    if (!group || !group->parent() || group->numChildren() == 0) return;
    const Rect b = boundsIn(*group, *group);
    // With content centred on (160, 280) the children move by -160 and -280 and the group by +160
    // and +280. At a scale of 0.5 the children's shift shows as only half on screen, hence the
    // factor on the group's side.
    const double mx = b.x + b.w / 2, my = b.y + b.h / 2;
    for (auto& c : group->children()) c->x -= mx, c->y -= my;
    group->x += mx * group->xScale;
    group->y += my * group->yScale;
}

// Both ends are included: draw(rng, 1, 10) can return 1 as well as 10.
int draw(std::minstd_rand& rng, int from, int to) {
    return std::uniform_int_distribution<int>(from, to)(rng);
}

// A white text over a black copy, in a group whose origin is the text's centre.
NodePtr textPair(Game& game, Node* parent, const std::string& s, double size, double copyDx,
                 double copyDy, Color colour = Color::rgb(255, 255, 255)) {
    // The black copy is created first so that the coloured text is drawn over it.
    NodePtr pair = newGroup(parent);
    auto shadow = newText(game.res(), pair.get(), s, copyDx, copyDy,
                          game.options.tables().headlineFont, size, 0, TextAlign::Center);
    shadow->tint = Color::rgb(0, 0, 0);
    auto front = newText(game.res(), pair.get(), s, 0, 0, game.options.tables().headlineFont, size,
                         0, TextAlign::Center);
    front->tint = colour;
    // buildRankUpHeadline looks for this name to measure the text without its shadow.
    front->name = "text";
    return pair;
}

// A wrapped body text (app font 24, line height 32), centred at (cx, y).
NodePtr bodyText(Game& game, Node* parent, const std::string& s, double y, double alpha = 1) {
    // Returns null when the wrapped text could not be made, so callers check before naming it. The
    // text sits at the holder's origin, so the holder can be placed by its centre.
    NodePtr wrapped = autoWrappedText(game, s, game.options.tables().appFont, 24,
                                      Color::rgb(255, 255, 255), 280, false, 32);
    if (!wrapped) return nullptr;
    NodePtr holder = newGroup(parent);
    holder->insert(wrapped);
    wrapped->x = 0, wrapped->y = 0;
    holder->x = game.device.cx, holder->y = y;
    holder->alpha = alpha;
    return holder;
}

// Every entrance: transparent, then growing from a tenth of its final scale (elastic) at
// `delay`; fade-only elements keep their scale.
void entrance(Game& game, const NodePtr& node, double delay, double time, bool fadeOnly = false) {
    // Parts that were not built, such as a share button with nothing to share, arrive here as
    // null.
    if (!node) return;
    // Under reduced motion nothing grows: the fade alone, with the same delay and time.
    fadeOnly = fadeOnly || game.options.reducedMotion;
    // The present alpha and scale become the targets, so a node must be completely laid out first.
    // A second call before the tween has run would take 0 as the final alpha and leave the node
    // invisible.
    const double finalAlpha = node->alpha;
    node->alpha = 0;
    TweenParams fade;
    fade.delay = delay;
    fade.time = time;
    fade.easing = Easing::OutQuad;
    fade.to.alpha = finalAlpha;
    node->tween(fade);
    if (fadeOnly) return;
    const double sx = node->xScale, sy = node->yScale;
    // Starts from its own scale: a headline fitted to 0.8 begins at 0.08 and ends at 0.8 again,
    // not at 1.
    node->xScale = sx * 0.1, node->yScale = sy * 0.1;
    TweenParams grow;
    grow.delay = delay;
    grow.time = time;
    grow.easing = Easing::OutElastic;
    grow.to.xScale = sx;
    grow.to.yScale = sy;
    node->tween(grow);
}

// The two small lines enter at 800 ms and the rank name with its sparkles at 1200 ms, when those
// lines have finished.
void buildRankUpHeadline(Game& game, WinPanel& panel) {
    const double cx = game.device.cx;
    NodePtr head = newGroup(&panel);
    head->name = "rankupheadline";
    panel.headline = head;

    NodePtr first = textPair(game, head.get(), text(game, "rank_rankedup"), 32, 0, 4);
    first->x = cx, first->y = 140;
    scaleToUniformBox(first.get(), kTextWidth);
    // Measured after the fit to the width and before the entrance shrinks the line, so the second
    // line is placed 4 points under the first line's final bottom edge.
    const Rect firstBounds = boundsIn(*first, *head);
    NodePtr second = textPair(game, head.get(), text(game, "rank_yournewrank"), 18, 0, 2);
    second->x = cx;
    second->y = firstBounds.y + firstBounds.h + 4;
    second->name = "yournewrank";
    first->name = "rankedup";
    entrance(game, first, 800, 400);
    entrance(game, second, 800, 400);

    // The rank is read from the game's current state, not worked out from the puzzle.
    const std::string rankName =
        text(game, "bar_rank_" + std::to_string(currentRankValues(game).currentRank));
    NodePtr name = textPair(game, head.get(), rankName, 72, 2, 4, Color::rgb(250, 220, 60));
    name->name = "rankname";
    name->x = cx, name->y = 210;
    scaleToUniformBox(name.get(), kTextWidth);
    // The field covers the name itself, not its offset shadow.
    Rect nb = name->contentBounds();
    for (auto& c : name->children())
        if (c->name == "text") nb = c->contentBounds();
    SparkleGroupOptions so;
    so.w = nb.w;
    so.h = nb.h / 2;
    if (auto field = createSparkleGroup(game, so)) {
        head->insert(field);
        field->x = cx, field->y = 214;
        field->name = "ranksparkles";
        // Fades only: the field keeps its full size while the name under it grows.
        entrance(game, field, 1200, 800, true);
    }
    // Has to follow the measuring above, because entrance() shrinks the name to a tenth at once
    // and the sparkle field would get that size.
    entrance(game, name, 1200, 800);
}

void buildPraise(Game& game, WinPanel& panel, QuestionScreen& screen, std::minstd_rand& rng) {
    const double cx = game.device.cx;
    NodePtr praise =
        textPair(game, &panel, text(game, "wintext_" + std::to_string(draw(rng, 1, 10))), 42, 0, 2);
    praise->name = "praise";
    praise->x = cx, praise->y = 130;
    scaleToUniformBox(praise.get(), kTextWidth);
    panel.headline = praise;
    entrance(game, praise, 200, 400);

    NodePtr row = newGroup(&panel);
    row->name = "wordtiles";
    for (size_t i = 0; i < screen.wordArray.size(); ++i) {
        auto tile = createTile(game, screen.wordArray[i]);
        // A pitch of 36 puts the tiles at 8, 44, 80 and so on; placeRow then fits and places the
        // whole row.
        tile->x = 8 + 36 * static_cast<double>(i);
        row->insert(tile);
        tile->alpha = 0;
        tile->xScale = tile->yScale = 0.2;
        TweenParams t;
        // The tiles start 50 ms apart, the first at 770 ms. With five letters the last starts at
        // 970 and ends at 1170, just before the level section enters at 1200.
        t.delay = 720 + 50 * static_cast<double>(i + 1);
        t.time = 200;
        t.easing = Easing::OutQuad;
        t.to.alpha = 1;
        t.to.xScale = 1;
        t.to.yScale = 1;
        tile->tween(t);
    }
    // The tiles are wider than their pitch: the row is fitted by what it draws.
    placeRow(*row, screen.wordArray.size(), cx, 180, kTextWidth, kTileSize);
    // buildBonusRow reads this row to keep clear of it. After a rank-up there is no such row.
    panel.wordTiles = row;
}

// A bonus group: icon, "x" and amount, with its origin at the icon's left edge.
NodePtr bonusGroup(Game& game, Node* parent, const std::string& kind, int amount) {
    NodePtr g = newGroup(parent);
    g->name = "bonus_" + kind;
    NodePtr icon = newImageRect(game.res(), g.get(), "images/bonus_icon_" + kind + ".png", 64, 64);
    if (!icon) icon = newRect(g.get(), 0, 0, 64, 64);
    icon->x = 32;
    auto x = newText(game.res(), g.get(), "x", 64, 4, game.options.tables().headlineFont, 22);
    x->anchorX = 0;
    // Follows the measured width of the "x": if that is 14, the amount starts at 64 + 14 + 8 = 86.
    auto n = newText(game.res(), g.get(), std::to_string(amount), 64 + x->width() + 8, 0,
                     game.options.tables().headlineFont, 42);
    n->anchorX = 0;
    n->name = "bonusamount";
    return g;
}

void buildBonusRow(Game& game, WinPanel& panel, Node& section, const LevelBonus& bonus) {
    const double cx = game.device.cx;
    NodePtr row = newGroup(&section);
    row->name = "bonusrow";
    row->y = 220;
    auto head = newText(game.res(), row.get(), text(game, "win_bonus_headline"), 0, 0,
                        game.options.tables().headlineFont, 32);
    head->name = "bonusheadline";
    scaleToBox(head.get(), 120, std::nullopt);
    // Anchored at its right edge, the headline ends 8 points left of the centre however long the
    // translation is.
    head->anchorX = 1;
    head->x = cx - 8;

    std::vector<NodePtr> groups;
    if (bonus.reveals > 0) groups.push_back(bonusGroup(game, row.get(), "reveals", bonus.reveals));
    if (bonus.bombs > 0) groups.push_back(bonusGroup(game, row.get(), "bombs", bonus.bombs));
    if (bonus.coins > 0) groups.push_back(bonusGroup(game, row.get(), "coins", bonus.coins));
    if (groups.size() == 1) {
        // A single bonus starts 8 points right of the centre, which leaves a gap of 16 to the
        // headline.
        groups[0]->x = cx + 8;
    } else if (groups.size() >= 2) {
        const Rect b = groups[0]->contentBounds();
        groups[0]->x = cx - 20 - b.w;
        groups[1]->x = cx + 6;
    }
    // Centred at y = 220 the 64-point icons reach into the solved word's tiles above: the row
    // moves down just far enough to leave a small gap under them.
    if (auto tiles = panel.wordTiles.lock(); tiles && tiles->numChildren() > 0) {
        const double tilesBottom = tiles->y + tiles->yScale * kTileSize / 2;
        // The row's own top is negative where it reaches above its origin. With tiles ending at
        // 200 and a top of -32, the row moves to 200 + 4 + 32 = 236; with tiles ending at 180 the
        // sum is 216 and it stays at 220.
        row->y = std::max(row->y, tilesBottom + kBonusGap - ownBounds(*row).y);
    }
}

// Runs on a tap of the share button: it locks the button, fills in the message for the kind and
// posts it. The outcome arrives through the callback, possibly after the panel has gone, so panel
// and button are held weakly.
void shareRelease(Game& game, std::weak_ptr<WinPanel> panelRef, ShareKind kind) {
    auto panel = panelRef.lock();
    if (!panel) return;
    auto button = std::dynamic_pointer_cast<NiceButton>(panel->shareButton.lock());
    if (!button || !button->canClick) return;
    // Locked until the post's outcome arrives, however long that takes: a log-in or a slow
    // answer must not let a second tap post, and pay, twice.
    button->canClick = false;
    std::weak_ptr<NiceButton> buttonRef = button;

    FbPostMessage post;
    const std::string rankName =
        text(game, "bar_rank_" + std::to_string(currentRankValues(game).currentRank));
    if (kind == ShareKind::rank) {
        post.id = "sharerank";
        post.message =
            fillPlaceholders(replaceMessage(game, text(game, "win_bonus_ranksharefbmessage")),
                             {{"XRANKX", rankName}});
        post.caption = replaceMessage(game, text(game, "win_bonus_ranksharefbcaption"));
    } else {
        post.id = "shareprogress";
        post.message = fillPlaceholders(
            replaceMessage(game, text(game, "fb_between_share_fbmessage")),
            {{"XLEVELX", panel->screen.lock() ? panel->screen.lock()->params.number : 0}});
        post.caption = replaceMessage(game, text(game, "fb_between_share_fbcaption"));
    }
    post.linkURL = game.options.tables().fbUrl + "/" + game.language;
    post.showUI = true;
    Game* g = &game;
    // Shared, so copies of the callback see the same flag. Each tap makes a new one, which lets a
    // retry after a failure count afresh.
    auto settled = std::make_shared<bool>(false);
    fbPostMessage(game, post, [g, panelRef, buttonRef, kind, settled](bool success) {
        // One outcome per post: an answer heard twice must not pay twice.
        if (std::exchange(*settled, true)) return;
        if (success) {
            // The panel may be null by now; triggerLock accepts that and still pays.
            triggerLock(*g, panelRef.lock(), kind);
        } else if (auto b = buttonRef.lock()) {
            // After a failed or cancelled post the player may try again.
            b->canClick = true;
        }
    });
}

// Chooses what stands between headline and buttons: a note for a position whose bonus was reached
// before, the bonus and share offer at a level end, or a text otherwise. Share button and share
// text go directly into the panel, not into the section, so they can have entrances of their own.
void buildLevelSection(Game& game, WinPanel& panel, QuestionScreen& screen, std::minstd_rand& rng) {
    const OptionsTables& o = game.options.tables();
    NodePtr section = newGroup(&panel);
    section->name = "levelsection";
    panel.levelSection = section;
    // shared_from_this() needs the panel to be owned by a shared pointer already, which
    // createWinPanel sees to.
    std::weak_ptr<WinPanel> panelRef = std::static_pointer_cast<WinPanel>(panel.shared_from_this());

    if (screen.categoryIsComplete) {
        auto note =
            bodyText(game, section.get(), text(game, "win_coinbonus_alreadycomplete"), 280, 0.8);
        if (note) note->name = "alreadycomplete";
        // Leaves before the situation is worked out, so such a position gets no share offer.
        return;
    }
    panel.situationShown = true;
    auto ends = o.levels.find(screen.params.category);
    panel.situation = levelSituation(ends != o.levels.end() ? ends->second : std::vector<int>{},
                                     screen.params.level);
    const LevelSituation& s = panel.situation;
    using K = LevelSituation::Kind;
    if (s.kind == K::levelEnd) {
        std::string shareTextKey;
        int amount = 0;
        // A rank-up offers the rank share and shows no bonus row, matching solvePuzzle, which
        // credits no level bonus then.
        if (screen.willRankUp) {
            panel.shareKind = ShareKind::rank;
            shareTextKey = "win_bonus_rankuptext";
            amount = o.fbShareRankBonusCoinsAmount;
        } else {
            const int every = o.fbShareLevelButtonShowAmount;
            // Testing every > 0 first avoids a modulo by zero and turns the repeated offer off at
            // 0. With 5, the level ends at positions 5, 10 and 15 offer a share; position 1 does
            // so with any setting.
            if (screen.params.number == 1 || (every > 0 && screen.params.number % every == 0)) {
                panel.shareKind = ShareKind::score;
                shareTextKey = "fb_between_shareprogresstext";
                amount = o.fbShareLevelCoinsAmount;
            }
            // Shows the bonus that was credited on solving instead of computing it again, so the
            // panel cannot promise something that was not paid.
            if (screen.paidLevelBonus) {
                buildBonusRow(game, panel, *section, *screen.paidLevelBonus);
            } else {
                // The bonus was reached before (another language got there first).
                auto note = bodyText(game, section.get(),
                                     text(game, "win_coinbonus_alreadycomplete"), 280, 0.8);
                if (note) note->name = "alreadycomplete";
            }
        }
        if (panel.shareKind != ShareKind::none) {
            const ShareKind kind = panel.shareKind;
            NiceBtnOptions bo;
            bo.type = "facebook";
            bo.txt = text(game, kind == ShareKind::rank ? "win_bonus_rankupbuttontext"
                                                        : "fb_between_shareprogress");
            bo.fillColor = Color::rgb(0, 180, 255);
            bo.coinsamount = amount;
            Game* g = &game;
            bo.func = [g, panelRef, kind] { shareRelease(*g, panelRef, kind); };
            auto button = createNiceBtn(game, bo);
            button->name = "sharebutton";
            button->x = game.device.cx;
            // Third place from the bottom: next word is centred half a button height above the
            // edge and friends one and a half. With buttons 50 high on a 480 canvas the centres
            // are 455, 405 and 355.
            button->y = game.device.sh - 2.5 * button->buttonHeight;
            panel.insert(button);
            panel.shareButton = button;

            std::string share = text(game, shareTextKey);
            share = fillPlaceholders(
                share, {{kind == ShareKind::rank ? "XBONUSCOINSX" : "XFBONUSCOINSX", amount}});
            NodePtr wrapped = autoWrappedText(game, share, o.appFont, 18, Color::rgb(200, 200, 200),
                                              300, false, 18 * 1.3);
            if (wrapped) {
                NodePtr holder = newGroup(&panel);
                holder->name = "sharetext";
                holder->insert(wrapped);
                wrapped->x = 0, wrapped->y = 0;
                const Rect b = wrapped->contentBounds();
                holder->x = game.device.cx;
                // Leaves 8 points between text and button. For a button at 355 that is 50 high and
                // a text 40 high, the centre is 355 - 25 - 8 - 20 = 302.
                holder->y = button->y - button->buttonHeight / 2 - 8 - b.h / 2;
                panel.shareText = holder;
            }
        }
    } else if (s.kind == K::beforeLevelEnd) {
        // One step left has its own set of three texts, so the wording can be singular; other
        // counts draw from five.
        std::string key = s.stepsLeft == 1
                              ? "win_coinbonus_noreward_oneleft_" + std::to_string(draw(rng, 1, 3))
                              : "win_coinbonus_noreward_" + std::to_string(draw(rng, 1, 5));
        auto t = bodyText(game, section.get(),
                          fillPlaceholders(text(game, key), {{"XNUMBERX", s.stepsLeft}}), 320);
        if (t) t->name = "stepsleft";
    } else {
        auto t = bodyText(game, section.get(),
                          text(game, "wintext_long_" + std::to_string(draw(rng, 1, 10))), 380);
        if (t) t->name = "closingtext";
    }
}

}  // namespace

// Sends a press and a release through the button's own touch handling, so it behaves as a finger
// would. Returns false when the button is gone or locked, for instance after next word was already
// pressed.
bool WinPanel::pressNextWord() {
    auto button = std::dynamic_pointer_cast<NiceButton>(nextButton.lock());
    if (!button || !button->canClick) return false;
    TouchEvent e;
    e.phase = TouchPhase::Began;
    button->dispatchTouch(e);
    e.phase = TouchPhase::Ended;
    button->dispatchTouch(e);
    return true;
}

void triggerLock(Game& game, const std::shared_ptr<WinPanel>& panel, ShareKind kind) {
    // Fixed now and captured by value, so the delayed payment needs neither the panel nor the
    // kind.
    const int amount = shareRewardAmount(game.options, kind);
    trackEvent(game, "fbshare_" + std::string(shareKindName(kind)), "winscreen");
    if (panel)
        if (auto b = panel->shareButton.lock()) {
            b->isVisible = false;
            b->alpha = 0;
        }
    // The reward was earned by the post: it is paid even if the player has moved on.
    Game* g = &game;
    // The store is looked up when the timer fires, so without one at that moment the sound plays
    // and nothing is credited.
    game.stage().root().after(500, [g, amount] {
        playFX(*g, "ka_ching");
        if (g->db) payShareReward(*g->db, g->options, amount);
    });
}

// The panel is inserted into the screen first and filled afterwards. Layout comes before the
// entrances at the end, and the level section comes after the headline because its bonus row
// measures the word tiles.
std::shared_ptr<WinPanel> createWinPanel(Game& game, QuestionScreen& screen) {
    auto panel = std::make_shared<WinPanel>(game);
    panel->name = "winpanel";
    panel->screen = std::static_pointer_cast<QuestionScreen>(screen.shared_from_this());
    screen.insert(panel);
    // Mixing in the position gives puzzles solved within the same second different seeds. The
    // arithmetic is unsigned, so a large product wraps in a defined way.
    std::minstd_rand rng(static_cast<unsigned>(game.nowSeconds()) ^
                         (static_cast<unsigned>(screen.params.number) * 104729u));
    const double sw = game.device.sw, sh = game.device.sh, cx = game.device.cx;

    NodePtr plate = createTouchCancelPlate(game);
    plate->name = "winplate";
    plate->tint = Color::rgb(0, 0, 0);
    plate->alpha = 0.8;
    plate->setWidth(sw);
    plate->setHeight(sh * 1.5);
    plate->x = cx;
    // Puts the bottom edge 24 points below the canvas. On a 480 canvas the plate is 720 high and
    // centred at 144, so it spans -216 to 504 and still covers everything when the panel is
    // compressed.
    plate->y = sh + 24 - sh * 1.5 / 2;
    panel->insert(plate);
    panel->plate = plate;

    panel->alpha = 0;
    TweenParams fade;
    fade.time = 400;
    fade.to.alpha = 1;
    panel->tween(fade);

    if (screen.willRankUp)
        buildRankUpHeadline(game, *panel);
    else
        buildPraise(game, *panel, screen, rng);

    std::weak_ptr<WinPanel> panelRef = panel;
    Game* g = &game;
    NiceBtnOptions next;
    next.type = "ffw";
    next.txt = text(game, "win_nextwordbutton");
    next.fillColor = Color::rgb(15, 220, 70);
    std::weak_ptr<QuestionScreen> screenRef = panel->screen;
    // The panel is locked before nextQuestion runs, so it lives until its button has been
    // disabled. That stops a second tap from skipping a word while the old screen animates out.
    // The weak handles avoid a cycle, as the panel owns the button that owns this function.
    next.func = [g, panelRef, screenRef] {
        auto p = panelRef.lock();
        if (g->options.nextQuestion)
            g->options.nextQuestion();
        else
            g->print("win panel: no category flow to show the next word");
        if (p)
            if (auto b = std::dynamic_pointer_cast<NiceButton>(p->nextButton.lock()))
                b->canClick = false;
        if (auto s = screenRef.lock()) s->animateOut();
    };
    auto nextButton = createNiceBtn(game, next);
    nextButton->name = "nextwordbutton";
    nextButton->x = cx;
    nextButton->y = sh - nextButton->buttonHeight / 2;
    panel->insert(nextButton);
    panel->nextButton = nextButton;

    NiceBtnOptions friends;
    friends.type = "trophy";
    friends.txt = text(game, "fb_friendshiscore_button");
    friends.fillColor = Color::rgb(15, 120, 210);
    friends.func = [g] { getUsersFriendsList(*g, "betweener"); };
    auto friendsButton = createNiceBtn(game, friends);
    friendsButton->name = "friendsbutton";
    friendsButton->x = cx;
    friendsButton->y = nextButton->y - nextButton->buttonHeight;
    panel->insert(friendsButton);
    panel->friendsButton = friendsButton;

    // Continues with the generator that chose the praise, so one seed determines all the texts of
    // a panel.
    buildLevelSection(game, *panel, screen, rng);

    if (!game.device.isTall) {
        // Compressed about the bottom centre so the buttons keep their place on the bottom.
        panel->yScale = 0.98;
        // Keeps the bottom edge fixed: on a 480 canvas y becomes 9.6, and the bottom lands at 480
        // x 0.98 + 9.6 = 480, while the top moves down to 9.6.
        panel->y = sh * (1 - 0.98);
    }

    // The section's children use canvas coordinates around an origin at the top left. Without this
    // step the section would grow out of that corner.
    recentre(panel->levelSection.lock());
    entrance(game, panel->levelSection.lock(), 1200, 800);
    // Share button and share text start together, after the level section has begun and before the
    // two lower buttons.
    entrance(game, panel->shareButton.lock(), 1600, 800);
    entrance(game, panel->shareText.lock(), 1600, 800, true);
    entrance(game, friendsButton, 1800, 800);
    entrance(game, nextButton, 2000, 800);
    // A player on the keyboard finds the focus on the next word as it comes in.
    NiceButton* nb = nextButton.get();
    // The timer matches the delay of the button's entrance, so the focus is not offered while the
    // button is still transparent.
    nextButton->after(2000, [g, nb] { g->stage().keyFocus().offer(*nb); });
    return panel;
}

}  // namespace kb
