#include "toolkit/purchase_popup.h"

#include "frame/game.h"

namespace kb {

NodeRef showPurchasePopup(Game&, const std::string&, std::int64_t) {
    return {};
}

}  // namespace kb
