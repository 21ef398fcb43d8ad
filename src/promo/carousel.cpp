#include "promo/carousel.h"

#include <system_error>

#include "content/lang.h"
#include "core/game.h"
#include "engine/scroll_view.h"
#include "promo/carousel_fields.h"
#include "promo/carousel_row.h"
#include "promo/remote_config.h"
#include "storage/property_bag.h"
#include "toolkit/analytics.h"
#include "toolkit/scaling.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

bool switchedOff(Game& game) {
    if (!game.propertyBag) return false;
    const auto value = game.propertyBag->getProperty(carouselRemote().switchKey);
    return value && value->boolean() == false;
}

void removeParts(CarouselContainer& c) {
    for (NodeRef* part : {&c.list, &c.plate, &c.headlinePlate, &c.headline, &c.offlineNote})
        if (auto n = part->lock()) n->removeSelf();
}

// Says why the list's place is empty: the games come with the content host's document.
void showOfflineNote(Game& game, CarouselContainer& c) {
    const std::string text = game.lang ? game.lang->get("carousel_offline") : "";
    NodePtr note = autoWrappedText(game, text, game.options.tables().carouselFont, 20,
                                   Color::rgb(255, 255, 255), c.listWidth - 40);
    if (!note) return;
    c.insert(note);
    note->name = "carousel.offline";
    // Centred on the list's place, in the container's frame (which starts at the list's left).
    const Rect b = ownBounds(*note);
    note->x = c.listWidth / 2 - (b.x + b.w / 2);
    note->y = c.listTop + c.listHeight / 2 - (b.y + b.h / 2);
    note->alpha = 0.85;
    c.offlineNote = note;
}

}  // namespace

void buildCarousel(Game& game, CarouselContainer& c, const nlohmann::json* document) {
    if (c.isRemoved()) return;
    removeParts(c);
    if (!document) {
        showOfflineNote(game, c);
        return;
    }
    const double sw = game.device.sw;

    ScrollViewOptions so;
    so.left = 0, so.top = c.listTop;
    so.width = c.listWidth, so.height = c.listHeight;
    auto list = newScrollView(game.stage(), &c, so);
    list->name = "carousel.list";
    c.list = list;

    std::vector<std::string> refused;
    const auto apps = carouselApps(*document, game.options.tables().quorvelID, game.language,
                                   game.device.isAndroid, &refused);
    for (size_t i = 0; i < refused.size(); ++i)
        trackEvent(game, "skippedAppId", "morecarouseldebug");
    double y = 40, previousHeight = 0;
    bool first = true;
    for (const CarouselApp& app : apps) {
        auto row = createCarouselRow(game, app, list);
        if (!first) y += previousHeight;
        first = false;
        row->x = c.listWidth / 2, row->y = y;
        list->insertContent(row);
        previousHeight = ownBounds(*row).h;
    }

    // The plate lies behind the list, its headline plate overlapping it by 2 points.
    NodePtr plate = newImageRect(game.res(), nullptr, "q_morecarousel/plate.png", sw, 210);
    if (plate) {
        c.insert(0, plate);
        plate->x = -5 + sw / 2, plate->y = 380 + 105;
        plate->name = "carousel.plate";
        c.plate = plate;
    }
    NodePtr headPlate = newImageRect(game.res(), nullptr, "q_morecarousel/headline.png", sw, 20);
    if (headPlate) {
        c.insert(plate ? 1 : 0, headPlate);
        headPlate->x = -5 + sw / 2, headPlate->y = 362 + 10;
        headPlate->name = "carousel.headlineplate";
        c.headlinePlate = headPlate;
    }
    NodePtr head = newGroup(&c);
    head->name = "carousel.headline";
    const std::string title = carouselHeadline(*document, game.language);
    const std::string font = game.options.tables().headlineFont;
    // In the container's frame, whose x is the list's left edge.
    const double hx = sw / 2 - 4 - c.x;
    auto shade = newText(game.res(), head.get(), title, hx + 1, 374 + 2, font, 16);
    shade->tint = Color::rgb(0, 0, 0);
    shade->alpha = 0.4;
    auto front = newText(game.res(), head.get(), title, hx, 374, font, 16);
    front->name = "text";
    scaleToBox(shade.get(), 300);
    scaleToBox(front.get(), 300);
    c.headline = head;
}

MoreGamesCarousel::MoreGamesCarousel(Game& game) : game_(game) {}

std::shared_ptr<CarouselContainer> MoreGamesCarousel::createCarousel(const CarouselParams& params) {
    auto c = std::make_shared<CarouselContainer>();
    latest_ = c;
    // Nothing in the game writes the switch, so it is read once: reading an absent key
    // rewrites the settings file, which every menu build would otherwise do.
    if (!switchedOff_) switchedOff_ = switchedOff(game_);
    if (*switchedOff_) {
        // Stored as 0, so the first check after the switch is lifted is never throttled.
        game_.propertyBag->setProperty(carouselRemote().lastCheckKey, 0);
        return c;
    }
    const double sw = game_.device.sw;
    c->listWidth = params.wWidth.value_or(sw - 10);
    c->listHeight = params.hHeight.value_or(170);
    c->listTop = params.yyPos.value_or(390);
    c->x = params.xPos.value_or((sw - c->listWidth) / 2);
    if (firstCall_) {
        firstCall_ = false;
        // The carousel is built when a document goes into force (perhaps at once, from the
        // stored one, when the check is throttled).
        cycle_->check();
        // Until a document arrives (never, offline), the empty place says why.
        if (!c->list.lock()) showOfflineNote(game_, *c);
    } else {
        buildCarousel(game_, *c, cycle_->documentInForce());
    }
    return c;
}

void MoreGamesCarousel::refresh() {
    cycle_->check();
}

void MoreGamesCarousel::onAccept(const nlohmann::json& document) {
    const auto flag = textField(document, "shouldupdateicons");
    if (!flag || *flag != "true") return;
    // Only plain-name ids name a file; every other id is left alone.
    std::vector<std::string> ids =
        textListField(document, "order").value_or(std::vector<std::string>{});
    for (const std::string& id :
         carouselOrder(document, game_.options.tables().quorvelID, game_.language))
        ids.push_back(id);
    for (const std::string& id : ids) {
        if (!isIconId(id)) continue;
        std::error_code ec;
        std::filesystem::remove(carouselIconPath(game_, id), ec);
    }
}

namespace {

// Earlier versions kept the downloaded icons as "<id>.png" beside the game's own files. At the
// first start with the icon folder they move into it ("p.png" is the promotion picture and
// stays), so they are not fetched again and no id can write over a file of the game's.
void moveOldCarouselIcons(Game& game) {
    const std::filesystem::path dir = carouselIconDir(game);
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) || ec) return;
    if (!std::filesystem::create_directories(dir, ec) || ec) {
        game.print("carousel: cannot make the icon folder: " + ec.message());
        return;
    }
    std::filesystem::directory_iterator it(game.paths.documents, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path file = it->path();
        const std::string stem = file.stem().string();
        std::error_code fileEc;
        if (file.extension() != ".png" || !isIconId(stem) || file.filename() == "p.png" ||
            !it->is_regular_file(fileEc) || it->is_symlink(fileEc))
            continue;
        std::filesystem::rename(file, dir / file.filename(), fileEc);
        if (fileEc) std::filesystem::remove(file, fileEc);
    }
}

}  // namespace

void loadMoreGamesCarousel(Game& game) {
    moveOldCarouselIcons(game);
    auto feature = std::make_shared<MoreGamesCarousel>(game);
    std::weak_ptr<MoreGamesCarousel> weak = feature;
    RemoteHandlers handlers;
    handlers.onAccept = [weak](const nlohmann::json& document, const nlohmann::json*) {
        if (auto f = weak.lock()) f->onAccept(document);
    };
    handlers.onInForce = [weak](const nlohmann::json& document) {
        auto f = weak.lock();
        if (!f) return;
        // A refresh still under way builds into the newest container only.
        if (auto c = f->latest_.lock()) buildCarousel(f->game_, *c, &document);
    };
    feature->cycle_ = RemoteConfigCycle::create(game, carouselRemote(), std::move(handlers));
    game.features.createCarousel = [feature](Game&) -> NodePtr {
        return feature->createCarousel();
    };
    game.features.refreshCarousel = [feature](Game&) { feature->refresh(); };
}

}  // namespace kb
