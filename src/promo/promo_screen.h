#pragma once

// The promotion on screen: a downloaded picture over everything, in one of four styles, with a
// close button that can be locked for a few seconds. Tapping the picture follows its link and
// can pay the player reveals.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/node.h"
#include "promo/promo_fields.h"

namespace kb {

struct Game;

// What one show needs, read from a promotion record.
struct PromoShow {
    std::filesystem::path imageFile;  // the picture (in the documents directory)
    std::string link;                 // "none": the tap only closes
    std::string style = "top";        // "big", "top", "bottom", anything else: centred
    std::string id = "general";       // reported in the events
    double w = 320, h = 300;          // centred style: the picture's size; top/bottom: its height
    int lockSeconds = 0;              // the close button's lock
    std::optional<int> reward;        // reveals paid when the link is followed
};

// The show of `record` with the id `id` ("general" when empty), or nothing when the record has
// no link for this platform. Sizes, lock and reward that are not usable numbers take their
// defaults (the screen width and 300, no lock, no reward).
std::optional<PromoShow> promoShowFor(Game& game, const promo::Json& record, const std::string& id,
                                      const std::filesystem::path& image);

// Shows `show` in a new layer above everything on the stage but an open alert, sends the
// three show events and returns the layer ("promo"). Nothing is shown and nothing is sent
// (empty handle, logged) when the picture cannot be loaded. The layer removes itself when the
// promotion closes; the reward is paid 2000 ms after the tap even when the layer is gone by then.
// Children by name: "promo.image", "promo.close", and with a lock "promo.closeplate" and
// "promo.countdown"; the centred style also "promo.fade".
NodeRef showPromotion(Game& game, const PromoShow& show);

// Closes the promotion in `layer` as its close button would ("promo_closed"), lock or no lock:
// Escape's way out. Nothing when it is closed already.
void closePromotion(Game& game, const NodeRef& layer);

}  // namespace kb
