/*
 * Shows the friends' scores panel and handles the invite button at its end. A request puts up the
 * loader and asks the social gateway for the score list; when the list arrives the loader goes and
 * the panel is built from it, one row per entry, with the invite text and button laid out below
 * the last row. Rows read the list defensively, so a missing or mistyped score, name or id becomes
 * zero or empty text. Pictures and invite outcomes may arrive after the panel has closed, so their
 * callbacks hold the nodes weakly and check them first.
 */
#include "social/friends_scores.h"

#include <algorithm>
#include <cstdint>

#include "content/lang.h"
#include "core/game.h"
#include "core/social_gateway.h"
#include "engine/scroll_view.h"
#include "social/friend_pictures.h"
#include "toolkit/buttons.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

// Rows start at 160, 230, 300 and so on; a plate 50 high leaves a gap of 20 before the next row,
// and the divider sits in the middle of it.
constexpr double kRowsTop = 160;
constexpr double kRowPitch = 70;
constexpr double kRowW = 240, kRowH = 50;
constexpr double kPicture = kFriendPictureSize;
// Scores past this are shown as this; nothing real comes near it.
constexpr long long kScoreCap = 999999999;

// While a puzzle of the arcade is on screen the rank bar hangs under the top bar.
bool playingArcade(const Game& game) {
    return game.options.currentCategory == "arcade" &&
           game.options.currentSlideType == SlideType::quiz;
}

// The entry's score as a whole number from 0 to kScoreCap; anything that is not a number is 0.
long long entryScore(const nlohmann::json& entry) {
    const auto it = entry.find("score");
    if (it == entry.end() || !it->is_number()) return 0;
    // The unsigned test has to come first, because the library's integer test accepts unsigned
    // values too. Read as signed, a value of 2^63 or more would turn negative and be clamped to 0
    // instead of to the cap.
    if (it->is_number_unsigned())
        return static_cast<long long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kScoreCap));
    if (it->is_number_integer())
        return std::clamp<long long>(it->get<std::int64_t>(), 0, kScoreCap);
    const double d = it->get<double>();
    // Written as a negation so that NaN also ends up as 0. The cap is compared before the cast
    // below because converting a double that does not fit the integer is undefined; 12.9 becomes
    // 12.
    if (!(d > 0)) return 0;
    return d >= static_cast<double>(kScoreCap) ? kScoreCap : static_cast<long long>(d);
}

// The result points into `entry`, so it is valid only while the list is alive and unchanged. Null
// when there is no user object.
const nlohmann::json* entryUser(const nlohmann::json& entry) {
    const auto it = entry.find("user");
    return it != entry.end() && it->is_object() ? &*it : nullptr;
}

std::string userText(const nlohmann::json* user, const char* field) {
    if (!user) return "";
    const auto it = user->find(field);
    return it != user->end() && it->is_string() ? it->get<std::string>() : "";
}

std::shared_ptr<TextNode> label(Game& game, Node* parent, const std::string& text, double x,
                                double y, double size, Color colour, double anchorX,
                                double maxWidth) {
    auto t = newText(game.res(), parent, text, x, y, game.options.tables().headlineFont, size);
    t->tint = colour;
    t->anchorX = anchorX;
    scaleToBox(t.get(), maxWidth);
    return t;
}

// The stand-by image, else a plain square.
NodePtr standIn(Game& game, Node* row) {
    NodePtr p = newImageRect(game.res(), row, "images/emptyfb.png", kPicture, kPicture);
    if (!p) {
        p = newRect(row, 0, 0, kPicture, kPicture);
        p->tint = Color::rgb(200, 200, 200);
    }
    return p;
}

// The friend's picture when it is decoded already (the list waited for it), else the
// stand-by image; a picture that is on the device but not decoded yet replaces the stand-in
// when it is, if the row is still there.
NodePtr picture(Game& game, Node* row, const std::string& id) {
    const auto path = friendPicturePath(game, id);
    // The image is looked up under its full path, the same text that is requested further down.
    if (path && game.res().cachedImage(path->string()))
        if (NodePtr p = newImageRect(game.res(), row, path->string(), kPicture, kPicture)) return p;
    NodePtr p = standIn(game, row);
    if (!path || !hasFriendPicture(game, id)) return p;
    PictureRequest request;
    request.path = path->string();
    request.drawnW = request.drawnH = kPicture;
    NodeRef rowRef = row->shared_from_this();
    NodeRef standInRef = p;
    Game* g = &game;
    // Copied before the request is moved away, as the callback still needs the path to create the
    // image.
    const std::string file = request.path;
    game.res()
        .requestPicture(
            std::move(request),
            [g, rowRef, standInRef, file](std::optional<TextureInfo> picture, const std::string&) {
                auto r = rowRef.lock();
                auto old = standInRef.lock();
                if (!picture || !r || r->isRemoved() || !old || old->isRemoved()) return;
                NodePtr shown = newImageRect(g->res(), r.get(), file, kPicture, kPicture);
                if (!shown) return;
                shown->x = old->x, shown->y = old->y, shown->name = old->name;
                old->removeSelf();
            })
        .detach();
    return p;
}

// One score row, its top at `top`: plate, picture at the plate's left edge, name over its
// shadow, rank name under it, score at the right, and the divider under the plate.
void scoreRow(Game& game, Node* content, const nlohmann::json& entry, double top, int n) {
    const double sw = game.device.sw;
    const OptionsTables& t = game.options.tables();
    NodePtr row = newGroup(content);
    row->name = "friendsscores.row." + std::to_string(n);
    // The row's origin is the middle of its top edge, so x inside it runs from -120 to 120. The
    // picture is centred at -95, the texts start at -60 and the score ends at 110.
    row->x = sw / 2, row->y = top;

    NodePtr plate = newRect(row.get(), 0, kRowH / 2, kRowW, kRowH);
    plate->alpha = 0;
    plate->name = "plate";

    const nlohmann::json* user = entryUser(entry);
    const std::string id = userText(user, "id");
    NodePtr pic = picture(game, row.get(), id);
    pic->x = -kRowW / 2 + kPicture / 2, pic->y = kPicture / 2;
    pic->name = "picture";

    const bool own = user && user->value("isTheCurrentUser", false) == true;
    const double textX = -kRowW / 2 + kPicture + 10;
    const double nameY = kPicture / 2 - 8;
    const std::string name = userText(user, "name");
    auto shade =
        label(game, row.get(), name, textX + 1, nameY + 2, 24, Color::rgb(0, 0, 0), 0, 140);
    shade->alpha = 0.1;
    shade->name = "nameshadow";
    label(game, row.get(), name, textX, nameY, 24,
          own ? Color::rgb(240, 90, 0) : Color::rgb(80, 80, 80), 0, 140)
        ->name = "name";

    const long long score = entryScore(entry);
    const std::string rank = "bar_rank_" + std::to_string(rankForScore(t.rankLevels, score));
    label(game, row.get(), game.lang->get(rank), textX, nameY + 20, 19, Color::rgb(180, 180, 180),
          0, 140)
        ->name = "rank";
    label(game, row.get(), std::to_string(score), kRowW / 2 - 10, nameY + 10, 24,
          Color::rgb(0, 0, 0, 100), 1, 40)
        ->name = "score";

    // Nodes are placed by their centre: the line covers 60 to 61 below the row's top and its
    // shadow 61 to 69, just short of the next row at 70.
    NodePtr line = newRect(row.get(), 0, kRowH + 10 + 0.5, sw + 20, 1);
    line->tint = Color::rgb(0, 0, 0, 50);
    line->name = "divider";
    if (NodePtr under = newImageRect(game.res(), row.get(), "images/mm_b_shadow.png", sw + 40, 8)) {
        under->x = 0, under->y = kRowH + 11 + 4;
        under->alpha = 0.2;
        under->name = "dividershadow";
    }
}

void inviteFriends(Game& game, const std::weak_ptr<NiceButton>& button) {
    auto b = button.lock();
    if (!b || !b->canClick) return;
    if (!game.fbHelper) {
        game.print("friends: no social gateway, no invitations");
        return;
    }
    // One dialog at a time: the button waits for the outcome of the one it opened.
    b->canClick = false;
    const std::string message = replaceMessage(game, game.lang->get("fb_invitemessage"));
    const std::string link = game.options.tables().fbUrl + "/" + game.language;
    // The result is not looked at, so a failed or closed dialog frees the button as well. Clicks
    // were turned off before this call; done afterwards, an outcome delivered at once would be
    // overwritten and the button would stay dead.
    game.fbHelper->openFeedDialog(message, link, "highscores", [button](const FbResult&) {
        if (auto again = button.lock()) again->canClick = true;
    });
}

}  // namespace

// Climbs from level 1 and stops at the first level that is absent or not reached, so a gap hides
// the levels above it. With levels 1: 100, 2: 500 and 4: 2000, a score of 499 gives 1, and 3000
// gives 2. Below the first level the rank is 0.
int rankForScore(const std::map<int, int>& rankLevels, long long score) {
    int rank = 0;
    for (int i = 1; i <= 20; ++i) {
        const auto it = rankLevels.find(i);
        if (it == rankLevels.end() || score < it->second) break;
        rank = i;
    }
    return rank;
}

// Returns null when another panel is open or the parent group is gone. Data that is empty or not
// an array still gives a panel, with the no-friends text and the invite button.
std::shared_ptr<FriendsScores> createFriendsScores(Game& game, const nlohmann::json& data) {
    // A list that arrives while another panel is open is dropped.
    if (overlayOpen(game)) return nullptr;
    auto sg = game.sg.lock();
    if (!sg) return nullptr;
    const double sw = game.device.sw, sh = game.device.sh;
    const OptionsTables& t = game.options.tables();

    auto screen = std::make_shared<FriendsScores>();
    sg->insert(screen);
    openInfoOverlay(game, screen);
    const bool inPlay = playingArcade(game);
    if (inPlay) hideRankBar(game);

    if (NodePtr plate = createTouchCancelPlate(game)) {
        screen->insert(plate);
        plate->alpha = 1;
        plate->name = "friendsscores.plate";
    }
    ScrollViewOptions so;
    so.top = inPlay ? 20 : 0;
    so.width = sw, so.height = sh;
    auto scroll = newScrollView(game.stage(), screen.get(), so);
    scroll->name = "friendsscores.scroll";
    screen->scroll = scroll;
    Node* content = &scroll->content();

    auto head = newText(game.res(), content, game.lang->get("fb_friendshiscore_headline"), sw / 2,
                        120, t.headlineFont, 28);
    head->tint = Color::rgb(150, 150, 150);
    scaleToBox(head.get(), 224);
    head->name = "friendsscores.headline";

    double bottom = 0;
    // Counts skipped entries too, as the picture download does, so both stop at the same place in
    // the list.
    size_t taken = 0;
    if (data.is_array())
        for (const auto& entry : data) {
            // A list longer than this is cut: nobody scrolls past it, and each row costs.
            if (++taken > kFriendListLimit) break;
            if (!entry.is_object()) continue;
            // Uses the row count before the next line raises it: the first row lies at 160 and is
            // named number 1.
            const double top = kRowsTop + kRowPitch * screen->rows;
            scoreRow(game, content, entry, top, ++screen->rows);
            bottom = top + kRowH;
        }

    // The invite text hangs 20 points under the last row, or at 200 with no row at all.
    const double textTop = screen->rows > 0 ? bottom + 20 : 200;
    // Stays at the text's top if no text node is created, so the button moves up into its place.
    double buttonTop = textTop;
    const std::string invite =
        game.lang->get(screen->rows > 0 ? "fb_invite_morefriends" : "fb_invite_nofriends");
    if (NodePtr wrapped =
            autoWrappedText(game, invite, t.appFont, 24, Color::rgb(0, 0, 0), 260, false, 26)) {
        NodePtr holder = newGroup(content);
        holder->name = "friendsscores.invitetext";
        holder->insert(wrapped);
        wrapped->x = 0, wrapped->y = 0;
        holder->alpha = 0.4;
        const Rect box = ownBounds(*holder);
        holder->x = sw / 2;
        // Subtracting the box's own top puts the visible upper edge at textTop wherever the text's
        // origin lies: with a box top of -13 the holder goes 13 lower.
        holder->y = textTop - box.y;
        buttonTop = textTop + box.h;
        screen->inviteText = holder;
    }

    NiceBtnOptions b;
    b.type = "facebook";
    b.fillColor = Color::rgb(65, 155, 220);
    b.h = 60;
    b.txt = game.lang->get("fb_invitefriends_button");
    // The click handler needs the button before it exists, so it gets a shared slot that is filled
    // after creation. The slot is weak, since a button owning a handler that owns the button would
    // never be freed.
    auto ref = std::make_shared<std::weak_ptr<NiceButton>>();
    b.func = [&game, ref] { inviteFriends(game, *ref); };
    auto button = createNiceBtn(game, b);
    *ref = button;
    button->name = "friendsscores.invite";
    button->x = sw / 2;
    button->y = buttonTop + 20 + b.h / 2;
    content->insert(button);
    screen->inviteButton = button;

    // Room under the button, so it can be scrolled fully into view.
    NodePtr spacer = newRect(content, sw / 2, buttonTop + 20 + b.h + 100, 1, 200);
    // Starts at the button's lower edge and reaches 200 further. After three rows and a text 52
    // high, the button covers 442 to 502 and the spacer 502 to 702.
    spacer->alpha = 0;
    spacer->name = "friendsscores.spacer";

    NodeRef self = screen;
    // Held weakly because the screen owns this function. The locked pointer keeps the screen, and
    // with it the captures used here, alive until the last line has run. Whether the rank bar
    // returns depends on what is on screen at closing, not at opening.
    screen->close = [self, &game] {
        auto s = self.lock();
        if (!s) return;
        s->removeSelf();
        releaseInfoOverlay(game);
        if (playingArcade(game)) showRankBar(game);
    };
    animateAlpha(game, screen.get(), 200, 1, 0);
    return screen;
}

void fetchUsersFriendsList(Game& game, const std::string& source) {
    if (!game.fbHelper) {
        game.print("friends: no social gateway, no friends' scores");
        return;
    }
    // Shown before the request, so an answer that comes at once can still hide it.
    loader::show(game);
    game.fbHelper->getFriendScores(true, source.empty() ? "general" : source,
                                   [&game](const FbResult& result) {
                                       // A failure only removes the loader; no panel opens.
                                       if (result.isError) return loader::hide(game);
                                       const auto list = result.data.find("data");
                                       if (list == result.data.end() || !list->is_array()) return;
                                       loader::hide(game);
                                       createFriendsScores(game, *list);
                                   });
}

// Installs the list request as a feature hook. The hook captures nothing and works on the game
// passed to it at each call.
void loadFriendsScores(Game& game) {
    game.features.getUsersFriendsList = [](Game& g, const std::string& source) {
        fetchUsersFriendsList(g, source);
    };
}

}  // namespace kb
