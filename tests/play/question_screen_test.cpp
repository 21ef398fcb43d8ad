#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "content/lang.h"
#include "helpers/play_fixture.h"
#include "play/keyboard_letters.h"
#include "play/photo_frames.h"
#include "play/win_panel.h"

namespace kb::test {
namespace {

class QuestionScreenTest : public PlayFixture {};

TEST_F(QuestionScreenTest, CherryTreeHasAnInvisibleSpaceAndTenLettersPlusFourFillers) {
    show("cherry tree", 1, "wxyzabcdefghijklmnop");
    ASSERT_EQ(row().positions.size(), 11u);
    AnswerPosition* space = row().position(7);
    EXPECT_FALSE(space->isEmpty);
    EXPECT_TRUE(space->isPrefilled);
    auto tile = space->childTile.lock();
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->isVisible);
    EXPECT_FALSE(space->emptyTile.lock()->isVisible);
    EXPECT_EQ(rowText(), "______ ____");

    std::vector<std::string> keys;
    for (auto& k : keyboard().keys) keys.push_back(k->value);
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected = {"c", "h", "e", "r", "r", "y", "t",
                                         "r", "e", "e", "w", "x", "y", "z"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    // The second y (a filler) is a surplus key: 10 needed, 4 surplus.
    EXPECT_EQ(keyboard().correctTiles.size(), 10u);
    EXPECT_EQ(keyboard().wrongLetters.size(), 4u);
}

TEST_F(QuestionScreenTest, KeyboardLiesOnTheCanvasBottomInTwoRowsOfSeven) {
    show("apple");
    ASSERT_EQ(keyboard().keys.size(), 14u);
    const Rect b = keyboard().contentBounds();
    EXPECT_NEAR(b.y + b.h, 568, 0.01);
    EXPECT_NEAR(b.x + b.w / 2, 160, 0.01);
    // Key 8 (second row, second column) sits 44 right and 42 below key 0.
    const Rect k0 = keyboard().keys[0]->contentBounds(), k8 = keyboard().keys[8]->contentBounds();
    EXPECT_NEAR(k8.x - k0.x, 44, 0.01);
    EXPECT_NEAR(k8.y - k0.y, 42, 0.01);
    EXPECT_NEAR(k0.w, 46, 0.01);
}

TEST_F(QuestionScreenTest, AnswerRowIsCentredAndShrinksWhenTooWide) {
    struct Case {
        std::string word;
        double width;
    };
    for (const Case& c : {Case{"apple", 5 * 36.0}, Case{"jack-o'-lantern", 304}}) {
        show(c.word);
        const Rect b = row().contentBounds();
        // Tiles on their positions are 41 wide: measure the empty-tile span instead.
        const Rect first = row().positions.front()->emptyTile.lock()->contentBounds();
        const Rect last = row().positions.back()->emptyTile.lock()->contentBounds();
        EXPECT_NEAR(last.x + last.w - first.x, c.width, 0.5) << c.word;
        EXPECT_NEAR((first.x + last.x + last.w) / 2, 160, 0.5) << c.word;
        EXPECT_NEAR(first.y + first.h / 2, 414, 0.5) << c.word;
        (void)b;
        screen_->removeSelf();
    }
}

TEST_F(QuestionScreenTest, HyphenIsALockedOrangeTileFromTheStart) {
    show("t-shirt");
    AnswerPosition* hyphen = row().position(2);
    auto tile = hyphen->childTile.lock();
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->locked);
    EXPECT_TRUE(tile->isVisible);
    EXPECT_EQ(tile->body.lock()->tint, Color::rgb(255, 160, 20));
    // Tapping it does nothing.
    tapPosition(2);
    EXPECT_FALSE(hyphen->isEmpty);
    EXPECT_EQ(countSound("tileback"), 0u);
    EXPECT_EQ(rowText(), "_-_____");
}

TEST_F(QuestionScreenTest, LettersGoToTheLeftmostEmptyPosition) {
    show("apple");
    type("ap");
    EXPECT_EQ(rowText(), "ap___");
    tapPosition(1);  // give the a back
    EXPECT_EQ(rowText(), "_p___");
    type("l");
    EXPECT_EQ(rowText(), "lp___");
    EXPECT_EQ(countSound("tile_pressed"), 3u);
    EXPECT_EQ(countSound("tileback"), 1u);
}

TEST_F(QuestionScreenTest, TakingALetterBackReturnsExactlyTheKeyThatSuppliedIt) {
    // Two p keys: the one typed second must come back when its tile is tapped.
    show("apple");
    auto firstP = visibleKey("p");
    auto secondP = visibleKey("p", 1);
    ASSERT_TRUE(firstP && secondP);
    tapNode(*secondP);
    tapNode(*firstP);
    EXPECT_TRUE(firstP->hidden() && secondP->hidden());
    tapPosition(1);  // holds the letter of secondP
    EXPECT_FALSE(secondP->hidden());
    EXPECT_TRUE(firstP->hidden());
    EXPECT_DOUBLE_EQ(secondP->xScale, 0.2);  // popping back in
    headless().wait(450);
    EXPECT_NEAR(secondP->xScale, 1, 1e-6);
}

TEST_F(QuestionScreenTest, FullWrongRowBlocksKeysUntilALetterIsTakenBack) {
    show("apple");
    type("apelp");
    EXPECT_EQ(rowText(), "apelp");
    EXPECT_FALSE(screen().canAddLetters);
    EXPECT_EQ(countSound("wrong_word"), 1u);
    EXPECT_EQ(countEvent("game_wrongWord"), 1u);
    EXPECT_TRUE(screen().canPressButtons);
    // Every key is now hidden (all 5 letters used) except fillers: a filler tap does nothing.
    auto filler = visibleKey("b");
    ASSERT_TRUE(filler);
    tapNode(*filler);
    EXPECT_FALSE(filler->hidden());
    EXPECT_EQ(rowText(), "apelp");

    for (int i : {3, 4, 5}) tapPosition(i);
    EXPECT_TRUE(screen().canAddLetters);
    EXPECT_EQ(rowText(), "ap___");
    type("ple");
    EXPECT_EQ(rowText(), "apple");
    EXPECT_FALSE(screen().canPressButtons);
    EXPECT_EQ(countEvent("game_wonWord"), 1u);
}

TEST_F(QuestionScreenTest, RedWaveLightsEachTileInTurnAndClearsIt) {
    show("apple");
    type("apelp");
    auto red = [&](int i) { return row().position(i)->childTile.lock()->red.lock()->alpha; };
    // Position i lights from 40 i − 1 ms for 80 ms; the row clears from 40 n + 40 i − 1 ms.
    headless().wait(200);  // position 1 is fully lit at 119 ms, position 5 only starts at 199
    EXPECT_NEAR(red(1), 1, 1e-6);
    EXPECT_LT(red(5), 0.1);
    headless().wait(300);  // 500 ms: all lit, the first already clearing (from 239 ms)
    EXPECT_NEAR(red(1), 0, 1e-6);
    headless().wait(300);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(red(i), 0, 1e-6) << i;
    EXPECT_NEAR(row().position(1)->childTile.lock()->green.lock()->alpha, 0, 1e-6);
}

TEST_F(QuestionScreenTest, SurplusKeyOfANeededLetterSpellsTheAnswerToo) {
    // "eel" with fillers starting "e": three e keys, one of them surplus.
    show("eel", 1, "exxxxxxxxxxxxxxxxxxx");
    std::vector<std::shared_ptr<LetterKey>> es;
    for (auto& k : keyboard().keys)
        if (k->value == "e") es.push_back(k);
    ASSERT_EQ(es.size(), 3u);
    auto surplus = std::find_if(es.begin(), es.end(), [](auto& k) { return !k->isCorrect; });
    ASSERT_NE(surplus, es.end());
    tapNode(**surplus);
    type("el");
    EXPECT_EQ(rowText(), "eel");
    EXPECT_EQ(countEvent("game_wonWord"), 1u);
}

TEST_F(QuestionScreenTest, ComparisonIsExactOnTheStoredCharacters) {
    struct Case {
        std::string word, typed;
        bool right;
    };
    // The tiles show Æ and É, but only the stored lower-case characters are compared.
    const std::vector<Case> cases = {
        {"blåbær", "blåbær", true},
        {"café", "cafe", false},
        {"café", "café", true},
    };
    for (const Case& c : cases) {
        show(c.word, 1, "eabcdefghijklmnopqrs");
        type(c.typed);
        EXPECT_EQ(screen().canPressButtons, !c.right) << c.word << " / " << c.typed;
        screen_->removeSelf();
    }
    EXPECT_EQ(makeUppercase("blåbær"), "BLÅBÆR");
}

TEST_F(QuestionScreenTest, RightAnswerStoresTheNextPositionThreeTimes) {
    db().lock("clue_arcade");
    show("apple", 7);
    type("apple");
    EXPECT_EQ(db().getScore("arcade"), 8);
    EXPECT_EQ(db().getCompletedScore("arcade"), 8);
    EXPECT_EQ(db().getBonusCompletedScore("arcade"), 8);
    EXPECT_EQ(countSound("correct_word"), 1u);
    EXPECT_EQ(countEvent("db_locked_clue_arcade"), 2u);  // once above, once by the win
    EXPECT_EQ(countEvent("db_locked_extraclue_arcade"), 1u);
    // Replaying an earlier position never lowers the stored progress.
    screen_->removeSelf();
    show("apple", 3);
    type("apple");
    EXPECT_EQ(db().getScore("arcade"), 8);
}

TEST_F(QuestionScreenTest, WinPanelOpensAt40TimesNPlus800Ms) {
    show("apple");
    type("apple");
    // Five positions: 40 × 5 + 800 = 1000 ms after the last letter.
    headless().wait(999);
    EXPECT_FALSE(screen().winGroup.lock());
    EXPECT_EQ(countSound("win_screen"), 0u);
    headless().wait(1);
    EXPECT_TRUE(screen().winGroup.lock());
    EXPECT_EQ(countSound("win_screen"), 1u);
}

TEST_F(QuestionScreenTest, LeavingDuringTheWaveBuildsNoPanelAndKeepsTheProgress) {
    show("apple", 15);
    const auto revealsBefore = db().getReveals();
    type("apple");
    // Back to the main menu before the wave ends.
    game().options.currentSlideType = SlideType::mainMenu;
    headless().wait(1500);
    EXPECT_FALSE(screen().winGroup.lock());
    EXPECT_EQ(db().getScore("arcade"), 16);
    // Position 15 ends the first level: its bonus (1 reveal) was credited with the win.
    EXPECT_EQ(db().getReveals(), revealsBefore + 1);
}

TEST_F(QuestionScreenTest, OldScreenTimersNeverActOnANewScreen) {
    // Win, leave, and start playing again within the second: the old screen is removed.
    show("apple");
    auto old = screen_;
    type("apple");
    headless().wait(300);
    old->removeSelf();
    show("pear", 2);
    const TimerId newPopper = hints().hintpopper;
    headless().wait(2000);
    EXPECT_FALSE(old->winGroup.lock());
    EXPECT_EQ(countSound("win_screen"), 0u);
    EXPECT_EQ(hints().hintpopper, newPopper);
    EXPECT_TRUE(hints().isTimerPending(newPopper));
}

TEST_F(QuestionScreenTest, FeedbackWordGrowsAndDisappears) {
    show("apple");
    type("apelp");
    Node* word = headless().find("feedbackword");
    ASSERT_TRUE(word);
    EXPECT_EQ(static_cast<TextNode*>(headless().find("feedbacktext"))->text(), "Wrong!");
    headless().wait(400);
    EXPECT_GT(word->xScale, 1.2);
    EXPECT_NEAR(word->alpha, 1, 1e-6);
    headless().wait(450);
    EXPECT_FALSE(headless().find("feedbackword"));
}

TEST_F(QuestionScreenTest, ShortFillerBuildsFewerKeysAndStaysSolvable) {
    show("pear", 1, "xy");
    EXPECT_EQ(keyboard().keys.size(), 6u);
    type("pear");
    EXPECT_EQ(db().getScore("arcade"), 2);
}

TEST_F(QuestionScreenTest, BuildingSendsItsEventSoundAndState) {
    show("apple");
    EXPECT_EQ(countEvent("game_newQuestion_arcade"), 1u);
    EXPECT_EQ(countSound("game_started"), 1u);
    EXPECT_EQ(game().options.currentSlideType, SlideType::quiz);
    EXPECT_EQ(game().options.currentCategory, "arcade");
    // The first screen ever sets the first-play flag; the test flavour shows no tutorial.
    EXPECT_TRUE(db().isUnlocked("first_play"));
    EXPECT_EQ(countEvent("db_unlocked_first_play"), 1u);
    EXPECT_FALSE(screen().tutorial.lock());
    // The screen spans the whole canvas width (the slides place screens by their bounds)
    // and starts at its top, even where nothing visible reaches the edges.
    const Rect b = screen().contentBounds();
    EXPECT_NEAR(b.x, 0, 0.01);
    EXPECT_NEAR(b.y, 0, 0.01);
    EXPECT_NEAR(b.w, 320, 0.01);
    EXPECT_GE(b.h, 568);
}

TEST_F(QuestionScreenTest, PhotoZoomsToTheCentreAndBack) {
    show("apple");
    Node* photo = headless().find("photo1");
    ASSERT_TRUE(photo);
    EXPECT_LE(photo->rotation, 0);
    EXPECT_GE(photo->rotation, -6);
    EXPECT_GE(headless().find("photo2")->rotation, 0);
    const double homeRotation = photo->rotation;
    tapNode(*photo);
    headless().wait(400);
    EXPECT_NEAR(photo->x, 160, 1e-6);
    EXPECT_NEAR(photo->y, 284, 1e-6);
    EXPECT_NEAR(photo->xScale, 2, 1e-6);
    EXPECT_NEAR(photo->rotation, 0, 1e-6);
    Node* credit = nullptr;
    for (auto& c : photo->children())
        if (c->name == "creditpanel") credit = c.get();
    ASSERT_TRUE(credit);
    EXPECT_NEAR(credit->alpha, 1, 1e-6);
    // While zoomed the plate swallows taps on the keyboard.
    type("a");
    EXPECT_EQ(rowText(), "_____");
    tapNode(*photo);
    headless().wait(400);
    EXPECT_NEAR(photo->x, 85, 1e-6);
    EXPECT_NEAR(photo->rotation, homeRotation, 1e-6);
    EXPECT_EQ(countSound("photo_flick"), 2u);
    type("a");
    EXPECT_EQ(rowText(), "a____");
}

TEST_F(QuestionScreenTest, MissingPhotoShowsTheStockPhoto) {
    QuestionParams p;
    p.word = "apple";
    p.wordKey = "arcade_nosuchpuzzle";
    p.categoryLength = 199;
    auto s = newQuestionGroup(game(), p);
    // The photo is asked for and its answer arrives with the next frame's.
    ASSERT_TRUE(headless().settleNetwork());
    Node* photo = nullptr;
    for (auto& c : s->children())
        if (c->name == "photo2")
            for (auto& cc : c->children())
                if (cc->name == "photoimage") photo = cc.get();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->imagePath, "content/en/airfield_2.jpg");
}

TEST_F(QuestionScreenTest, BrokenTextAndExtremePositionsNeitherCrashNorWrap) {
    // A stray byte in the answer is one position of its own; the puzzle can still be solved.
    const std::string broken = std::string("a\x80") + "b";
    show(broken, 1, "xyzxyzxyzxyzxyzxyzxy");
    ASSERT_EQ(row().positions.size(), 3u);
    type(broken);
    EXPECT_EQ(countEvent("game_wonWord"), 1u);
    // The last representable position stays where it is instead of wrapping round.
    screen_->removeSelf();
    show("apple", std::numeric_limits<int>::max());
    type("apple");
    EXPECT_EQ(db().getScore("arcade"), std::numeric_limits<int>::max());
}

TEST(PhotoCredits, MissingFieldsShowPlaceholders) {
    CreditEntry full{"Ann Lens ", "Pixabay"}, empty{"", ""};
    // The stored trailing blank does not make a second space before the dash.
    EXPECT_EQ(creditText(&full), "\xC2\xA9 Ann Lens - Pixabay");
    EXPECT_EQ(creditText(&empty), "\xC2\xA9 Photoname - Photosite");
    EXPECT_EQ(creditText(nullptr), "\xC2\xA9 Photoname - Photosite");
}

}  // namespace
}  // namespace kb::test
