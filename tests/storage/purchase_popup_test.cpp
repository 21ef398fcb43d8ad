/*
 * Checks how the type and amount of a purchase become the image paths, caption key and amount text
 * of its popup.
 */
#include "storage/purchase_popup.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

TEST(PurchasePopup, TypeChoosesImageAndCaptionAndAPositiveAmountIsShown) {
    struct Case {
        std::string type;
        std::optional<std::int64_t> amount;
        std::string image, caption, amountText;
        bool showAmount;
    };
    // An empty type counts as "reveal" for both image and caption. An unknown type such as "gems"
    // still gets an image path built from its name, but borrows the coins caption. An amount of 0
    // is treated like none: the text is empty, not "0".
    const std::vector<Case> cases = {
        {"reveal", 2, "images/purchased_reveal.png", "purchased_reveal", "2", true},
        {"bomb", 1, "images/purchased_bomb.png", "purchased_bomb", "1", true},
        {"coins", 150, "images/purchased_coins.png", "purchased_coins", "150", true},
        {"", std::nullopt, "images/purchased_reveal.png", "purchased_reveal", "", false},
        {"reveal", 0, "images/purchased_reveal.png", "purchased_reveal", "", false},
        {"gems", 3, "images/purchased_gems.png", "purchased_coins", "3", true},
    };
    for (const auto& c : cases) {
        const auto popup = purchasePopupContent(c.type, c.amount);
        SCOPED_TRACE("type \"" + c.type + "\"");
        EXPECT_EQ(popup.itemImage, c.image);
        EXPECT_EQ(popup.captionKey, c.caption);
        EXPECT_EQ(popup.showAmount, c.showAmount);
        EXPECT_EQ(popup.amountText, c.amountText);
        EXPECT_EQ(popup.plateImage, "images/purchased_plate.png");
    }
}

}  // namespace
}  // namespace kb
