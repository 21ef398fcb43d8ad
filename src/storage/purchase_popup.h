#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// What the received popup shows for one grant; the drawing lives with the widgets.
struct PurchasePopupContent {
    std::string type;                                       // "coins", "bomb", "reveal", ...
    std::string plateImage = "images/purchased_plate.png";  // 160 x 160
    std::string itemImage;                                  // "images/purchased_<type>.png"
    std::string captionKey;   // text key of the caption, shown upper-cased
    bool showAmount = false;  // amount > 0: the item moves aside for "X" and the amount
    std::string amountText;   // the amount in decimal, when shown
};

// Timing of the popup: fade in, then fade out from the delay on, then removal.
inline constexpr int kPurchasePopupFadeInMs = 600;
inline constexpr int kPurchasePopupFadeOutDelayMs = 2000;
inline constexpr int kPurchasePopupFadeOutMs = 600;

// The popup for a grant of `type` (empty means "reveal") and `amount` (optional). Types other
// than "reveal" and "bomb" take the coins caption.
PurchasePopupContent purchasePopupContent(std::string_view type,
                                          std::optional<std::int64_t> amount = std::nullopt);

}  // namespace kb
