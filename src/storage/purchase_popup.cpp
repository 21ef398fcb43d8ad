/*
 * Turns a grant's type and amount into the image path, caption key and amount text of its popup,
 * without drawing anything.
 */
#include "storage/purchase_popup.h"

namespace kb {

PurchasePopupContent purchasePopupContent(std::string_view type,
                                          std::optional<std::int64_t> amount) {
    PurchasePopupContent content;
    content.type = type.empty() ? "reveal" : std::string(type);
    content.itemImage = "images/purchased_" + content.type + ".png";
    content.captionKey = content.type == "reveal" || content.type == "bomb"
                             ? "purchased_" + content.type
                             : "purchased_coins";
    // A missing, zero or negative amount leaves amountText empty, so showAmount should be checked
    // first.
    content.showAmount = amount && *amount > 0;
    if (content.showAmount) content.amountText = std::to_string(*amount);
    return content;
}

}  // namespace kb
