#pragma once

// The more-games carousel in the lower part of the main menu: a headline over a short scrolling
// list of the maker's other games, built from the carousel document of the content host (the
// cache variant of the remote configuration cycle). Each main menu build asks for a new
// container; the document is fetched once per run and again after a long suspension.

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/node.h"

namespace kb {

struct Game;
class RemoteConfigCycle;

struct CarouselParams {
    std::optional<double> wWidth;   // list width; default screen width − 10
    std::optional<double> hHeight;  // list height; default 170
    std::optional<double> xPos;     // container x; default (screen width − list width) / 2
    std::optional<double> yyPos;    // top of the list; default 390
};

// The container the main menu inserts; its y stays 0, so what it holds sits at screen heights.
class CarouselContainer : public Node {
  public:
    CarouselContainer() : Node(Kind::Group) { name = "carousel"; }
    double listWidth = 310, listHeight = 170, listTop = 390;
    NodeRef list, plate, headlinePlate, headline;
    NodeRef offlineNote;  // shown in the list's place while there is no document
};

// Fills `container` from `document` (the document in force), replacing what it held. Nothing
// is built into a container that was removed; without a document the list's place says that
// more games appear there once the game is online. Ids that are not plain
// names are left out with the event ("morecarouseldebug", "skippedAppId").
void buildCarousel(Game& game, CarouselContainer& container, const nlohmann::json* document);

// The carousel feature: its cycle and the newest container, which a late document fills.
class MoreGamesCarousel : public std::enable_shared_from_this<MoreGamesCarousel> {
  public:
    explicit MoreGamesCarousel(Game& game);
    // A new container for a main menu. The first call of a run starts the check; later calls
    // build at once from the document in force. With the switch "morecarousel" stored as false
    // the container stays empty (and the last-check time is stored as 0).
    std::shared_ptr<CarouselContainer> createCarousel(const CarouselParams& params = {});
    // After a long suspension: check again (the throttle still applies).
    void refresh();
    RemoteConfigCycle& cycle() { return *cycle_; }

  private:
    friend void loadMoreGamesCarousel(Game& game);
    void onAccept(const nlohmann::json& document);
    Game& game_;
    std::shared_ptr<RemoteConfigCycle> cycle_;
    bool firstCall_ = true;
    std::optional<bool> switchedOff_;
    std::weak_ptr<CarouselContainer> latest_;
};

// Creates the feature and installs it as the game's createCarousel and refreshCarousel.
void loadMoreGamesCarousel(Game& game);

}  // namespace kb
