#pragma once

// One row of the more-games carousel: icon in its frame, name, description, button caption,
// the optional "new" badge, and the link a release opens. The icon comes from the game's
// resources, else from the documents directory, else it is downloaded there once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/picture_fetch.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "promo/carousel_fields.h"

namespace kb {

struct Game;
class ScrollView;

class CarouselRow : public Node {
  public:
    CarouselRow() : Node(Kind::Group) {}
    std::string link;  // opened on release; empty: the maker's web site
    NodeRef icon;      // the icon shown, once there is one
    std::optional<double> restY;
    // The icon download, or the decode of the kept icon, this row started; dropped with it.
    PictureFetchCall iconFetch;
    PictureCall iconDecode;
};

// The folder of the downloaded icons, "carousel_icons" in the documents directory: server ids
// name files only there, so no id can name one of the game's own files ("p.png").
std::filesystem::path carouselIconDir(const Game& game);
// The icon file of app `id` in that folder ("<id>.png"); `id` must pass isIconId.
std::filesystem::path carouselIconPath(const Game& game, const std::string& id);

// Builds the row of `app` (unparented; the caller inserts it into `list`, the scroll view a
// drag hands the touch to). The game's own icon shows at once; a kept one once it is decoded
// (off the frame); else the record's icon is fetched through the game's picture path
// (core/picture_fetch.h: https only, checked by its header, decoded once) and shown when it
// arrives. Never null.
std::shared_ptr<CarouselRow> createCarouselRow(Game& game, const CarouselApp& app,
                                               const std::weak_ptr<ScrollView>& list);

}  // namespace kb
