/*
 * Drives the bomb and reveal hint buttons of a puzzle screen by tapping nodes as a player would. A
 * test builds the screen with show, taps, then reads the outcome from the row text, the keyboard's
 * key lists, the stored stock and the recorded sounds and events. The bomb works on wrongLetters,
 * the surplus keys; reveal works on correctTiles, the needed ones. Tests that need another stock
 * set it before show, and those that care which letter is revealed reorder correctTiles before the
 * tap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content/lang.h"
#include "helpers/play_fixture.h"
#include "play/top_bar.h"
#include "storage/log_capture.h"

namespace kb::test {
namespace {

class HintsTest : public PlayFixture {
  protected:
    HintButton& bomb() { return *hints().hintButtons.at("bomb"); }
    HintButton& reveal() { return *hints().hintButtons.at("reveal"); }
    // A button without a count label gives an empty text, so a comparison with a number fails
    // instead of crashing. The cast is unchecked: the child named hintcount has to be a TextNode.
    std::string countText(HintButton& b) {
        for (auto& c : b.children())
            if (c->name == "hintcount") return static_cast<TextNode*>(c.get())->text();
        return "";
    }
    double countSize(HintButton& b) {
        for (auto& c : b.children())
            if (c->name == "hintcount") return static_cast<TextNode*>(c.get())->fontSize();
        return 0;
    }
    // Makes `key` the next one the reveal hint takes.
    void revealNext(const std::shared_ptr<LetterKey>& key) {
        // Must stay a reference: reordering a copy would leave the order in which reveal takes
        // keys unchanged.
        auto& list = keyboard().correctTiles;
        auto it = std::find(list.begin(), list.end(), key);
        // Keeps erase from being called with end(). The assertion returns from this helper alone,
        // so the calling test runs on with the failure recorded.
        ASSERT_NE(it, list.end());
        list.erase(it);
        // Reveal takes from the back of the list, so the last key is the next one used.
        list.push_back(key);
    }
    void setStock(int bombs, int reveals) {
        // The change calls take a difference, not a total, so the stock is first brought to zero.
        // With 3 reveals in hand and 5 wanted: 3 - 3 + 5 = 5.
        db().changeBombs(-db().getBombs(), true);
        db().changeBombs(bombs, true);
        db().changeReveals(-db().getReveals(), true);
        db().changeReveals(reveals, true);
    }
};

TEST_F(HintsTest, ButtonsSitInTheirPlacesWithTheStockCounts) {
    show("apple");
    EXPECT_NEAR(reveal().x, 160, 1e-9);
    EXPECT_NEAR(bomb().x, 262, 1e-9);
    EXPECT_NEAR(reveal().y, 456, 1e-9);
    EXPECT_EQ(countText(reveal()), "3");
    EXPECT_EQ(countText(bomb()), "2");
    EXPECT_EQ(countSize(bomb()), 20);
    Node* shop = headless().find("sidebutton_shop");
    Node* free = headless().find("sidebutton_free");
    ASSERT_TRUE(shop && free);
    // The drawn edges are compared, not the node positions: this button ends at the right edge of
    // the 320 wide canvas, the other starts at 0.
    EXPECT_NEAR(shop->contentBounds().x + shop->contentBounds().w, 320, 1e-6);
    EXPECT_NEAR(free->contentBounds().x, 0, 1e-6);
    EXPECT_LT(free->xScale, 0);  // mirrored
    EXPECT_NEAR(free->y, 228, 1e-9);
}

TEST_F(HintsTest, BombWithTwoSurplusKeysLeftRemovesBothAndHidesItself) {
    // 12 letters and 2 fillers: exactly two surplus keys.
    show("abcdefghijkl", 1, "xyzzzzzzzzzzzzzzzzzz");
    ASSERT_EQ(keyboard().wrongLetters.size(), 2u);
    tapNode(bomb());
    EXPECT_TRUE(visibleKey("x") == nullptr && visibleKey("y") == nullptr);
    EXPECT_TRUE(keyboard().wrongLetters.empty());
    EXPECT_TRUE(bomb().hidden());
    // One use costs one bomb, 2 - 1, even when fewer than three keys were left to remove.
    EXPECT_EQ(db().getBombs(), 1);
    EXPECT_EQ(countSound("bomb_letter"), 1u);
    EXPECT_EQ(countEvent("hint_bomb"), 1u);
    // A hidden button takes no touches.
    tapNode(bomb());
    EXPECT_EQ(countEvent("hint_bomb"), 1u);
}

TEST_F(HintsTest, BombRemovesThreeSurplusKeysPerUse) {
    show("apple");
    // 14 keys less the 5 letters of the answer. One bomb leaves 6 of these 9, which is why the
    // button stays visible below.
    ASSERT_EQ(keyboard().wrongLetters.size(), 9u);
    tapNode(bomb());
    size_t hiddenFillers = 0;
    for (auto& k : keyboard().keys) hiddenFillers += !k->isCorrect && k->hidden();
    EXPECT_EQ(hiddenFillers, 3u);
    EXPECT_FALSE(bomb().hidden());
    EXPECT_EQ(countText(bomb()), "1");
}

TEST_F(HintsTest, FourteenLetterAnswerHasNoSurplusAndTheBombSpendsNothing) {
    show("abcdefghijklmn");
    EXPECT_TRUE(keyboard().wrongLetters.empty());
    tapNode(bomb());
    // The event is sent for the tap although no key could be removed; the stock and the sound show
    // that nothing was used.
    EXPECT_EQ(countEvent("hint_bomb"), 1u);
    EXPECT_EQ(db().getBombs(), 2);
    EXPECT_EQ(countSound("bomb_letter"), 0u);
    EXPECT_FALSE(bomb().hidden());
}

TEST_F(HintsTest, BombTakesASurplusLetterOffTheRowEvenOnItsRightPlace) {
    // "ebcdefghijka" with fillers "ez": three e keys, the last one in keyboard order surplus.
    show("ebcdefghijka", 1, "ezzzzzzzzzzzzzzzzzzz");
    std::shared_ptr<LetterKey> surplus;
    for (auto& k : keyboard().keys)
        if (k->value == "e" && !k->isCorrect) surplus = k;
    ASSERT_TRUE(surplus);
    tapNode(*surplus);
    EXPECT_EQ(rowText().substr(0, 1), "e");  // on its right place
    tapNode(bomb());
    // Positions count from 1, so this is the place that substr(0, 1) read above.
    EXPECT_TRUE(row().position(1)->isEmpty);
    EXPECT_TRUE(surplus->hidden());  // the key does not come back
    EXPECT_TRUE(screen().canAddLetters);
    EXPECT_TRUE(bomb().hidden());
    // The two needed e keys are still on the keyboard, so the emptied place can be filled again.
    type("e");
    EXPECT_EQ(rowText().substr(0, 1), "e");
}

TEST_F(HintsTest, RevealMovesItsLetterToTheLeftmostFreePlaceAndSendsTheOccupantBack) {
    show("apple");
    auto p1 = visibleKey("p");
    // Both p keys are fetched before any tap, because the index counts visible keys and would
    // shift once one is hidden.
    auto p2 = visibleKey("p", 1);
    auto a = visibleKey("a");
    revealNext(p1);
    tapNode(*p1);  // p on place 1 (wrong)
    tapNode(*a);   // a on place 2, where the first p belongs
    EXPECT_EQ(rowText(), "pa___");
    // The first p leaves place 1 for place 2, and the a standing there goes home, so "pa___"
    // becomes "_p___".
    tapNode(reveal());
    EXPECT_EQ(rowText(), "_p___");
    auto tile = row().position(2)->childTile.lock();
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->locked);
    EXPECT_EQ(tile->originalTile.lock(), p1);
    EXPECT_EQ(tile->body.lock()->tint, Color::rgb(255, 160, 20));
    EXPECT_TRUE(p1->hidden());
    EXPECT_FALSE(a->hidden());  // sent back to the keyboard
    // This mark makes the second reveal pass over place 2 and put its p on place 3.
    EXPECT_TRUE(row().position(2)->isUsedBySpecial);
    EXPECT_EQ(db().getReveals(), 2);
    EXPECT_EQ(countSound("reveal_letter"), 1u);
    EXPECT_EQ(countEvent("hint_reveal"), 1u);
    // The locked letter cannot be taken back.
    tapPosition(2);
    EXPECT_EQ(rowText(), "_p___");

    // The next p goes to the next place of that letter.
    revealNext(p2);
    tapNode(reveal());
    EXPECT_EQ(rowText(), "_pp__");
}

TEST_F(HintsTest, RevealOnAFullWrongRowReplacesItsTargetAndChecksAgain) {
    show("apple", 1, "xbcdefghijklmnopqrst");
    auto x = visibleKey("x");
    type("ap");
    tapNode(*x);
    type("le");
    EXPECT_EQ(rowText(), "apxle");
    EXPECT_EQ(countSound("wrong_word"), 1u);
    // The unused p is revealed. Its target is the leftmost p place no reveal has filled,
    // place 2, which holds the p the player typed: that one goes back, the row stays full
    // and is checked again.
    std::shared_ptr<LetterKey> typedP =
        row().position(2)->childTile.lock()
            ? std::dynamic_pointer_cast<LetterKey>(
                  row().position(2)->childTile.lock()->originalTile.lock())
            : nullptr;
    std::shared_ptr<LetterKey> unused;
    for (auto& k : keyboard().keys)
        if (k->value == "p" && !k->hidden()) unused = k;
    ASSERT_TRUE(unused && typedP);
    revealNext(unused);
    tapNode(reveal());
    // The text is the same as before, so the lock and the returned key are what prove that the p
    // was exchanged.
    EXPECT_EQ(rowText(), "apxle");
    EXPECT_TRUE(row().position(2)->childTile.lock()->locked);
    EXPECT_FALSE(typedP->hidden());
    EXPECT_EQ(countSound("wrong_word"), 2u);
    EXPECT_FALSE(screen().canAddLetters);
    // Taking the x back and typing the returned p wins.
    tapPosition(3);
    type("p");
    EXPECT_EQ(rowText(), "apple");
    EXPECT_EQ(countEvent("game_wonWord"), 1u);
}

TEST_F(HintsTest, RevealingEveryNeededKeyWinsAndHidesTheButton) {
    // Five needed keys take five reveals, more than the 3 a player starts with.
    setStock(2, 5);
    show("apple");
    // The order of the keys does not matter: each reveal fills a place of its own letter, and the
    // two p keys take different places.
    for (int i = 0; i < 5; ++i) tapNode(reveal());
    EXPECT_EQ(rowText(), "apple");
    EXPECT_EQ(countEvent("game_wonWord"), 1u);
    EXPECT_TRUE(reveal().hidden());
    EXPECT_EQ(db().getReveals(), 0);
    EXPECT_FALSE(screen().canPressButtons);
    // After the win the hint buttons are dead.
    tapNode(bomb());
    EXPECT_EQ(countEvent("hint_bomb"), 0u);
}

TEST_F(HintsTest, EmptyStockShowsBuyMoreAndOpensTheHintsMenu) {
    setStock(0, 0);
    kb::testing::LogCapture log;
    show("apple");
    EXPECT_EQ(countText(reveal()), game().lang->get("hints_buymore"));
    EXPECT_EQ(countSize(reveal()), 18);
    // Both counts show the same text here, so it does not matter which of the two labels is found.
    EXPECT_LE(headless().find("hintcount")->width(), 50 + 1e-9);
    tapNode(reveal());
    EXPECT_TRUE(log.contains("showCoinsAlert revealhint"));
    EXPECT_TRUE(game().options.coinsAlertShown);
    // The open menu has to go before the bomb button is tapped.
    closeOpenOverlays(game());
    tapNode(bomb());
    EXPECT_TRUE(log.contains("showCoinsAlert bombhint"));
    EXPECT_TRUE(game().options.coinsAlertShown);
    // Opening the menu is not a use of the hint, so no event is sent.
    EXPECT_EQ(countEvent("hint_reveal"), 0u);
    EXPECT_EQ(rowText(), "_____");
    EXPECT_EQ(db().getReveals(), 0);
}

TEST_F(HintsTest, SideButtonsOpenTheHintsMenuWithTheirType) {
    kb::testing::LogCapture log;
    show("apple");
    tapNode(*headless().find("sidebutton_shop"));
    EXPECT_TRUE(log.contains("showCoinsAlert gamescreen_shop"));
    closeOpenOverlays(game());
    tapNode(*headless().find("sidebutton_free"));
    closeOpenOverlays(game());
    tapNode(*headless().find("sidebutton_free"));
    EXPECT_TRUE(log.contains("showCoinsAlert gamescreen_free"));
    // One tap on the shop button and two on the free one.
    EXPECT_EQ(countSound("pop_effect"), 3u);
}

TEST_F(HintsTest, AttentionPopStopsItselfOnTheMainMenu) {
    show("apple");
    const TimerId popper = hints().hintpopper;
    ASSERT_TRUE(hints().isTimerPending(popper));
    // Each tick pops the reveal button after 100 ms and the bomb button after 200 ms.
    headless().wait(7150);
    EXPECT_LT(reveal().xScale, 1.0);
    EXPECT_DOUBLE_EQ(bomb().xScale, 1.0);
    headless().wait(100);
    EXPECT_LT(bomb().xScale, 1.0);
    EXPECT_TRUE(hints().isTimerPending(popper));
    headless().wait(1000);
    game().options.currentSlideType = SlideType::mainMenu;
    // Runs from 8250 to 15250 ms, past the next tick at 14000, which finds the main menu showing
    // and cancels the timer.
    headless().wait(7000);
    EXPECT_FALSE(hints().isTimerPending(popper));
    EXPECT_EQ(hints().hintpopper, 0u);
}

TEST_F(HintsTest, HintButtonHolderIsTheRowOnScreen) {
    show("apple");
    EXPECT_EQ(hintButtonHolder(game()), &hints());
    // Once the screen is removed the lookup has to give null, not the old row.
    screen_->removeSelf();
    EXPECT_EQ(hintButtonHolder(game()), nullptr);
}

}  // namespace
}  // namespace kb::test
