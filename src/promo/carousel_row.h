#pragma once

// One row of the more-games carousel: icon in its frame, name, description, button caption,
// the optional "new" badge, and the link a release opens. The icon comes from the game's
// resources, else from the documents directory, else it is downloaded there once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/node.h"
#include "platform/http_client.h"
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
    // The icon download this row started; dropped with the row.
    HttpCall iconCall;
};

// The icon file of app `id` in the documents directory ("<id>.png"); `id` must pass isIconId.
std::filesystem::path carouselIconPath(const Game& game, const std::string& id);

// Builds the row of `app` (unparented; the caller inserts it into `list`, the scroll view a
// drag hands the touch to). Starts the icon download when the device has no icon for the id
// and the record names one; a download replaces the file only when its answer is 2xx, at most
// 4 MiB and decodes as an image. Never null.
std::shared_ptr<CarouselRow> createCarouselRow(Game& game, const CarouselApp& app,
                                               const std::weak_ptr<ScrollView>& list);

}  // namespace kb
