#include "promo/carousel_row.h"

#include <cmath>
#include <system_error>

#include "core/game.h"
#include "core/picture_fetch.h"
#include "engine/picture_check.h"
#include "engine/resources.h"
#include "engine/scroll_view.h"
#include "engine/stage.h"
#include "toolkit/analytics.h"
#include "toolkit/effects.h"
#include "toolkit/scaling.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

constexpr double kIconX = -119, kFrameY = 4;
// An icon fills its frame's face inside the white rim, centred on the frame, whatever the size
// of its picture: a downloaded one as the one already on the device.
constexpr double kIconSize = 64;
// The top-right corner of the row picture's opaque face (its rim and shadow lie around it).
constexpr double kRowFaceRight = 152, kRowFaceTop = -35;
constexpr double kBadgeSize = 46;
// Tested on each axis by itself: a touch 16 off in both x and y is still a tap, 17 in either one
// is a drag.
constexpr double kHandOverDistance = 16;

std::shared_ptr<TextNode> text(Game& game, Node* parent, const std::string& s, double x, double y,
                               double size, Color colour) {
    auto t = newText(game.res(), parent, s, x, y, game.options.tables().carouselFont, size);
    t->tint = colour;
    return t;
}

// A text over its black copy, both in `holder`; returns the front copy.
std::shared_ptr<TextNode> shadowed(Game& game, Node* holder, const std::string& s, double x,
                                   double y, double size, Color colour, Color shade, double dx,
                                   double dy) {
    // The shade is created first, which makes it child 0 of a fresh holder; createCarouselRow
    // picks it out by that index.
    text(game, holder, s, x + dx, y + dy, size, shade)->name = "shade";
    return text(game, holder, s, x, y, size, colour);
}

// The game's own icon for `id`, when it ships one. Most ids name none, so the file is looked
// for before it is opened: a downloaded icon costs no failed open and no log line per row.
std::optional<std::string> ownIcon(Game& game, const std::string& id) {
    const std::string own = "q_moreapps/" + id + ".png";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(game.res().assetDir() / own, ec)) return std::nullopt;
    if (game.res().imageExists(own)) return own;
    return std::nullopt;
}

// Whether an icon kept from an earlier download is there and passes the picture check.
bool keptIcon(Game& game, const std::string& id) {
    const auto file = carouselIconPath(game, id);
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && checkPictureFile(file);
}

std::string makerWebsite(const Game& game) {
    return game.settings.get("makerWebsite", game.options.tables().appUrl);
}

bool rowTouch(Game& game, const std::weak_ptr<ScrollView>& list, const TouchEvent& e) {
    // The cast relies on the target being the node this listener was set on, which
    // createCarouselRow does for CarouselRow objects alone.
    auto* row = static_cast<CarouselRow*>(e.target);
    // Taken at the first touch because the row has no position yet when it is built. Presses then
    // offset from this one value: a row resting at 100 goes to 104 and back to 100, and a second
    // press cannot push it to 108. A row moved after its first touch needs restY cleared.
    if (!row->restY) row->restY = row->y;
    switch (e.phase) {
        case TouchPhase::Began:
            row->y = *row->restY + 4;
            break;
        case TouchPhase::Moved:
            // A drag that starts on a row scrolls the list and opens nothing.
            if (std::fabs(e.x - e.xStart) > kHandOverDistance ||
                std::fabs(e.y - e.yStart) > kHandOverDistance) {
                // The row goes back to rest before the touch is given away, since the release then
                // belongs to the list.
                row->y = *row->restY;
                if (auto v = list.lock()) game.stage().setFocus(v.get(), e.id);
            }
            break;
        case TouchPhase::Ended: {
            row->y = *row->restY;
            const std::string link = row->link.empty() ? makerWebsite(game) : row->link;
            trackEvent(game, "link_open_" + link, "morecaro");
            // The opener refuses anything but absolute web addresses as well.
            if (game.services.urls) game.services.urls->openURL(link);
            break;
        }
        case TouchPhase::Cancelled:
            row->y = *row->restY;
            break;
    }
    return true;
}

// Puts the icon `path` (decoded already) into the row's frame at `size` points.
void placeIcon(Game& game, CarouselRow& row, const std::string& path, double size, bool fade) {
    NodePtr icon = newImageRect(game.res(), &row, path, size, size);
    if (!icon) icon = newImageRect(game.res(), &row, "q_moreapps/empty.png", size, size);
    if (!icon) return;
    icon->x = kIconX, icon->y = kFrameY;
    icon->name = "icon";
    row.icon = icon;
    if (fade) animateAlpha(game, icon.get(), 200, 1, 0);
}

void startIconDownload(Game& game, CarouselRow& row, const CarouselApp& app) {
    if (app.image.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(carouselIconDir(game), ec);
    PictureFetch fetch;
    fetch.url = app.image;
    fetch.file = carouselIconPath(game, app.id);
    fetch.drawnW = fetch.drawnH = kIconSize;
    std::weak_ptr<Node> weak = row.shared_from_this();
    Game* g = &game;
    const std::string file = fetch.file.string();
    row.iconFetch =
        game.pictures().fetch(std::move(fetch), [weak, g, file](const PictureFetched& r) {
            auto node = std::static_pointer_cast<CarouselRow>(weak.lock());
            if (!node || node->isRemoved()) return;
            if (!r.picture) {
                trackEvent(*g, "error_couldNotGetIcon", "morecarouseldebug");
                return;
            }
            placeIcon(*g, *node, file, kIconSize, true);
        });
}

// Shows the icon kept on the device once it is decoded; one that then does not decode is
// fetched again, as if it were not there.
void showKeptIcon(Game& game, CarouselRow& row, const CarouselApp& app) {
    PictureRequest request;
    request.path = carouselIconPath(game, app.id).string();
    request.drawnW = request.drawnH = kIconSize;
    std::weak_ptr<Node> weak = row.shared_from_this();
    Game* g = &game;
    const std::string file = request.path;
    row.iconDecode = game.res().requestPicture(
        std::move(request),
        [weak, g, file, app](std::optional<TextureInfo> picture, const std::string& why) {
            auto node = std::static_pointer_cast<CarouselRow>(weak.lock());
            if (!node || node->isRemoved()) return;
            if (picture) return placeIcon(*g, *node, file, kIconSize, false);
            g->print("carousel: the kept icon of \"" + app.id + "\" cannot be shown: " + why);
            startIconDownload(*g, *node, app);
        });
}

}  // namespace

std::filesystem::path carouselIconDir(const Game& game) {
    return game.paths.documents / "carousel_icons";
}

std::filesystem::path carouselIconPath(const Game& game, const std::string& id) {
    return carouselIconDir(game) / (id + ".png");
}

std::shared_ptr<CarouselRow> createCarouselRow(Game& game, const CarouselApp& app,
                                               const std::weak_ptr<ScrollView>& list) {
    auto row = std::make_shared<CarouselRow>();
    row->name = "carousel.row." + app.id;
    row->link = app.link;
    Resources& res = game.res();

    if (NodePtr bg = newImageRect(res, row.get(), "q_morecarousel/c_btn.png", 310, 80)) {
        bg->name = "background";
    } else {
        NodePtr plain = newRect(row.get(), 0, 0, 310, 80);
        plain->tint = Color::rgb(60, 60, 60);
        plain->name = "background";
    }
    if (NodePtr frame = newImageRect(res, row.get(), "q_morecarousel/c_icon.png", 72, 72)) {
        frame->x = kIconX, frame->y = kFrameY;
        frame->name = "frame";
    }

    // The name's top-left corner 8 points right of the icon frame, 30 above the middle.
    const double left = kIconX + 36 + 8, top = -30;
    NodePtr nameGroup = newGroup(row.get());
    nameGroup->name = "name";
    auto name = shadowed(game, nameGroup.get(), app.name, left, top, 22, Color::rgb(255, 255, 255),
                         Color::rgb(0, 0, 0, 160), 1, 2);
    for (const auto& c : nameGroup->children()) c->anchorX = 0, c->anchorY = 0;
    name->name = "text";
    scaleToBox(name.get(), 140);
    if (Node* shade = nameGroup->child(0).get()) scaleToBox(shade, 140);

    // The description hangs under the name, 2 points further left.
    NodePtr desc = newGroup(row.get());
    desc->name = "desc";
    const std::string font = game.options.tables().carouselFont;
    if (NodePtr shade =
            autoWrappedText(game, app.desc, font, 16, Color::rgb(0, 0, 0, 60), 150, true, 19)) {
        desc->insert(shade);
        shade->x += 1, shade->y += 2;
        shade->alpha = 0.5;
    }
    if (NodePtr front =
            autoWrappedText(game, app.desc, font, 16, Color::rgb(222, 222, 222), 150, true, 19))
        desc->insert(front);
    scaleToBox(desc.get(), 150);
    const Rect box = ownBounds(*desc);
    desc->x = left - 2 - box.x * desc->xScale;
    desc->y = top + name->height() - box.y * desc->yScale;

    if (NodePtr button = newImageRect(res, row.get(), "q_morecarousel/c_button.png", 70, 34)) {
        button->x = 110, button->y = kFrameY;
        button->name = "button";
    }
    NodePtr caption = newGroup(row.get());
    caption->name = "caption";
    auto front = shadowed(game, caption.get(), app.button, 110, kFrameY - 2, 20,
                          Color::rgb(255, 255, 255), Color::rgb(0, 0, 0, 100), 1, 2);
    for (const auto& c : caption->children()) scaleToBox(c.get(), 50);
    front->name = "text";

    if (const auto own = ownIcon(game, app.id)) {
        placeIcon(game, *row, *own, kIconSize, false);
    } else if (keptIcon(game, app.id)) {
        showKeptIcon(game, *row, app);
    } else {
        startIconDownload(game, *row, app);
    }

    if (app.newText) {
        NodePtr badge = newGroup(row.get());
        badge->name = "badge";
        // The sash lies across the row's top-right corner, inside the list's edge.
        badge->x = kRowFaceRight - kBadgeSize / 2, badge->y = kRowFaceTop + kBadgeSize / 2;
        if (NodePtr sash =
                newImageRect(res, badge.get(), "q_morecarousel/c_new.png", kBadgeSize, kBadgeSize))
            sash->name = "sash";
        NodePtr label = newGroup(badge.get());
        label->x = 8, label->y = -4;
        label->rotation = 45;
        auto t = shadowed(game, label.get(), *app.newText, 0, 0, 16, Color::rgb(255, 255, 255),
                          Color::rgb(0, 0, 0, 50), 2, 2);
        t->name = "text";
        for (const auto& c : label->children()) scaleToBox(c.get(), 40);
    }

    row->isFocusable = true;
    row->setTouchListener([&game, list](const TouchEvent& e) { return rowTouch(game, list, e); });
    return row;
}

}  // namespace kb
