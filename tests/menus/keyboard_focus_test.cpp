#include <gtest/gtest.h>

#include "content/lang.h"
#include "engine/key_focus.h"
#include "engine/scroll_view.h"
#include "helpers/play_fixture.h"
#include "menus/menu_test_support.h"
#include "play/answer_row.h"
#include "play/category_view.h"
#include "play/keyboard.h"
#include "play/photo_frames.h"
#include "play/question_screen.h"
#include "play/win_panel.h"
#include "storage/player_store.h"
#include "toolkit/alert_panel.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;

// The focused control's own name, or the name of the nearest named group it lies in.
std::string nameOf(const Node* n) {
    for (; n; n = n->parent())
        if (!n->name.empty()) return n->name;
    return "";
}

bool inside(const Node* n, const Node* ancestor) {
    for (; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

// Every step here is a key, as a window or the browser would send it.
struct FocusFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }
    bool key(const std::string& name, bool repeat = false) {
        const bool r = game.stage().key(KeyEvent{name, "", repeat});
        g.wait(0);
        return r;
    }
    bool text(const std::string& t) {
        const bool r = game.stage().key(KeyEvent{"", t});
        g.wait(0);
        return r;
    }
    KeyFocus& focus() { return game.stage().keyFocus(); }
    std::string focused() { return nameOf(focus().focused()); }
    // Tabs until the control named `name` has the focus; false after a whole round without it.
    bool tabTo(const std::string& name) {
        for (int i = 0; i < 60; ++i) {
            if (focus().ringShown() && focused() == name) return true;
            if (!key("tab")) return false;
        }
        return false;
    }
    QuestionScreen* screen() {
        auto v = std::dynamic_pointer_cast<CategoryView>(game.mg.cat.lock());
        return v ? dynamic_cast<QuestionScreen*>(v->q.lock().get()) : nullptr;
    }
    // Types the answer's plain letters; false when one was not taken.
    bool typeAnswer(size_t leaveOut = 0) {
        const std::string word = screen()->params.word;
        std::vector<std::string> letters;
        for (const char c : word)
            if (std::isalpha(static_cast<unsigned char>(c))) letters.emplace_back(1, c);
        for (size_t i = 0; i + leaveOut < letters.size(); ++i)
            if (!text(letters[i])) return false;
        return true;
    }
};

// Tab goes round the main menu in reading order (the top bar first, then the menu's buttons
// from the top) and back with Shift-Tab; a held Tab keeps moving; Enter presses once.
TEST_F(FocusFixture, TabGoesRoundTheMainMenuInReadingOrderAndEnterPressesOnce) {
    std::vector<std::string> round;
    ASSERT_TRUE(key("tab"));
    for (int i = 0; i < 12; ++i) {
        round.push_back(focused());
        key("tab", i % 2 == 1);
    }
    const std::vector<std::string> expected{"topbar.trophy", "topbar.shop",
                                            "mainmenu.play", "mainmenu.facebook",
                                            "mainmenu.shop", "mainmenu.settings"};
    ASSERT_EQ(std::vector<std::string>(round.begin(), round.begin() + 6), expected);
    EXPECT_EQ(std::vector<std::string>(round.begin() + 6, round.end()), expected);
    EXPECT_EQ(focused(), "topbar.trophy");
    key("shift+tab");
    EXPECT_EQ(focused(), "mainmenu.settings");
    key("up");
    EXPECT_EQ(focused(), "mainmenu.shop");

    ASSERT_TRUE(tabTo("mainmenu.settings"));
    EXPECT_TRUE(key("return"));
    EXPECT_TRUE(key("return", true));  // the held key is taken, and presses nothing more
    g.wait(600);
    EXPECT_TRUE(game.options.infoShown);
    // The menu's buttons lie under the settings now: the focus is on the settings' controls.
    EXPECT_EQ(findShown(g, "mainmenu.settings") != nullptr &&
                  focus().focused() == findShown(g, "mainmenu.settings"),
              false);
    for (Node* n : focus().controls())
        EXPECT_NE(nameOf(n).rfind("mainmenu.", 0), 0u) << nameOf(n) << " is under the settings";
}

// An alert's focus starts on its safe button, never under it; Enter there changes nothing;
// Tab can reach the other button, and Enter on it does what a click would. When the alert
// closes, the focus returns to the control that opened it.
TEST_F(FocusFixture, AnAlertStartsOnItsSafeButtonAndTheFocusReturnsWhenItCloses) {
    Game* gp = &game;
    game.services.alerts =
        createWindowedAlerts([gp](const AlertRequest* a) { return presentAlert(*gp, a); });
    game.db->updateScore("arcade", 7, true);
    ASSERT_TRUE(tabTo("mainmenu.settings"));
    key("return");
    g.wait(600);
    ASSERT_TRUE(tabTo("settingsmenu.restart"));
    key("space");
    AlertPanel* panel = shownAlertPanel(game);
    ASSERT_NE(panel, nullptr);
    g.wait(20);
    EXPECT_EQ(focused(), "alertpanel.button2");  // Cancel, the safe one
    for (Node* n : focus().controls()) EXPECT_TRUE(inside(n, panel)) << nameOf(n);
    EXPECT_TRUE(key("return"));
    g.wait(20);
    EXPECT_EQ(shownAlertPanel(game), nullptr);
    EXPECT_EQ(game.db->getScore("arcade"), 7);
    EXPECT_EQ(focused(), "settingsmenu.restart");

    key("return");
    g.wait(20);
    ASSERT_NE(shownAlertPanel(game), nullptr);
    EXPECT_EQ(focused(), "alertpanel.button2");
    key("left");
    EXPECT_EQ(focused(), "alertpanel.button1");
    key("return");
    g.wait(20);
    EXPECT_EQ(shownAlertPanel(game), nullptr);
    EXPECT_EQ(game.db->getScore("arcade"), 1);
}

// On the puzzle the arrows walk the letter keys by row and column, Enter types the focused
// key's letter, and typing keeps working beside the ring. A locked control stays locked: once
// the answer is found the photos take no press, from a key or a finger.
TEST_F(FocusFixture, ArrowsWalkTheLetterKeysAndALockedControlStaysLocked) {
    ASSERT_TRUE(tabTo("mainmenu.play"));
    key("return");
    g.wait(600);
    ASSERT_NE(screen(), nullptr);
    auto board = screen()->kb.lock();
    ASSERT_TRUE(board);
    ASSERT_TRUE(tabTo("key"));
    // The first key in reading order is the top row's first.
    Node* first = focus().focused();
    key("right");
    Node* second = focus().focused();
    ASSERT_NE(second, first);
    EXPECT_NEAR(second->contentBounds().y, first->contentBounds().y, 1);
    EXPECT_GT(second->contentBounds().x, first->contentBounds().x);
    key("down");
    Node* below = focus().focused();
    EXPECT_GT(below->contentBounds().y, second->contentBounds().y + 5);
    EXPECT_NEAR(below->contentBounds().x, second->contentBounds().x, second->contentBounds().w);
    key("up");
    EXPECT_EQ(focus().focused(), second);

    // Enter types the focused key's letter into the row.
    const std::string letter = static_cast<LetterKey*>(second)->value;
    EXPECT_TRUE(key("return"));
    auto row = screen()->wc.lock();
    ASSERT_TRUE(row);
    auto tile = row->positions.front()->childTile.lock();
    ASSERT_TRUE(tile);
    EXPECT_EQ(makeUppercase(tile->value), makeUppercase(letter));
    EXPECT_TRUE(key("backspace"));

    ASSERT_TRUE(tabTo("photo1"));
    ASSERT_TRUE(typeAnswer());
    EXPECT_FALSE(screen()->canPressButtons);
    key("return");
    g.wait(450);
    auto* photo = dynamic_cast<PhotoFrame*>(findShown(g, "photo1"));
    ASSERT_NE(photo, nullptr);
    EXPECT_FALSE(photo->zoomed);
}

// A player with the keyboard alone: from the first start through a level end, the settings
// (the motion switch), the language chooser and the hints menu. The keys, in order: Tab to
// "play", Enter; per puzzle its letters typed, then Tab to the next-word button and Enter,
// until a win panel shows a level end; Escape; Tab to "settings", Enter; Tab to the motion
// line, Space; Tab to the flag, Enter; Right, Enter in the chooser; Escape; Tab to
// "free hints", Enter; Tab through the list; Escape.
TEST_F(FocusFixture, FromTheFirstStartThroughALevelEndTheSettingsAndTheHintsMenuByKeys) {
    // One puzzle before the first level end.
    game.db->updateScore("arcade", 14, true);
    ASSERT_TRUE(tabTo("mainmenu.play"));
    ASSERT_TRUE(key("return"));
    g.wait(600);
    bool levelEnd = false;
    for (int puzzle = 0; puzzle < 3 && !levelEnd; ++puzzle) {
        ASSERT_NE(screen(), nullptr) << "puzzle " << puzzle;
        ASSERT_TRUE(typeAnswer()) << screen()->params.word;
        g.wait(40.0 * static_cast<double>(screen()->params.word.size()) + 1000);
        auto panel = std::dynamic_pointer_cast<WinPanel>(screen()->winGroup.lock());
        ASSERT_TRUE(panel) << "puzzle " << puzzle;
        // The panel's buttons come in two seconds after it opens.
        g.wait(2000);
        levelEnd = panel->situationShown && panel->situation.kind == LevelSituation::Kind::levelEnd;
        if (levelEnd) break;
        const int number = screen()->params.number;
        EXPECT_EQ(focused(), "nextwordbutton") << "the focus goes to the next word as it comes in";
        ASSERT_TRUE(tabTo("nextwordbutton")) << "puzzle " << puzzle;
        ASSERT_TRUE(key("return"));
        g.wait(600);
        ASSERT_NE(screen(), nullptr);
        ASSERT_EQ(screen()->params.number, number + 1);
    }
    EXPECT_TRUE(levelEnd);
    ASSERT_TRUE(key("escape"));
    g.wait(600);
    ASSERT_EQ(game.options.currentSlideType, SlideType::mainMenu);
    ASSERT_TRUE(tabTo("mainmenu.settings"));
    ASSERT_TRUE(key("return"));
    g.wait(600);
    ASSERT_TRUE(tabTo("settingsmenu.motion.switch"));
    const bool motion = game.options.reducedMotion;
    ASSERT_TRUE(key("space"));
    EXPECT_NE(game.options.reducedMotion, motion);
    // The switch is rebuilt with its new state and keeps the focus.
    g.wait(20);
    EXPECT_EQ(focused(), "settingsmenu.motion.switch");

    const std::string before = game.language;
    ASSERT_TRUE(tabTo("languagebutton.flag"));
    ASSERT_TRUE(key("return"));
    g.wait(600);
    ASSERT_NE(findShown(g, "languagechooser"), nullptr);
    g.wait(20);
    // The chooser covers the settings: the focus is on a flag.
    ASSERT_EQ(nameOf(focus().focused()).rfind("languagechooser.flag.", 0), 0u) << focused();
    const std::string first = focused();
    ASSERT_TRUE(key("right"));
    const std::string chosen = focused();
    ASSERT_NE(chosen, first);
    ASSERT_TRUE(key("return"));
    g.wait(1500);
    EXPECT_EQ("languagechooser.flag." + game.language, chosen);
    EXPECT_NE(game.language, before);

    key("escape");
    g.wait(600);
    key("escape");
    g.wait(600);
    ASSERT_EQ(game.options.currentSlideType, SlideType::mainMenu);
    ASSERT_TRUE(tabTo("mainmenu.shop"));
    ASSERT_TRUE(key("return"));
    g.wait(600);
    ASSERT_NE(findShown(g, "hintsmenu"), nullptr);
    EXPECT_TRUE(tabTo("bonusbutton_newsletter"));
    EXPECT_TRUE(key("escape"));
    g.wait(600);
    EXPECT_EQ(findShown(g, "hintsmenu"), nullptr);
}

}  // namespace
}  // namespace kb
