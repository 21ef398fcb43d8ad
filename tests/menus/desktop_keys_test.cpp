#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "content/lang.h"
#include "frame/startup.h"
#include "helpers/play_fixture.h"
#include "menus/desktop_keys.h"
#include "menus/menu_test_support.h"
#include "play/category_view.h"
#include "play/photo_frames.h"
#include "play/question_screen.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "toolkit/alert_panel.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::tapNamed;
using test::textOf;

// A physical key or typed text, as the window reports them; true when the game used it.
bool sendKey(HeadlessGame& g, const std::string& name) {
    const bool r = g.game().stage().key(KeyEvent{name, ""});
    g.wait(0);
    return r;
}
bool sendText(HeadlessGame& g, const std::string& t) {
    const bool r = g.game().stage().key(KeyEvent{"", t});
    g.wait(0);
    return r;
}
QuestionScreen* shownScreen(Game& game) {
    auto v = std::dynamic_pointer_cast<CategoryView>(game.mg.cat.lock());
    return v ? dynamic_cast<QuestionScreen*>(v->q.lock().get()) : nullptr;
}

struct KeysFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }
    bool key(const std::string& name) { return sendKey(g, name); }
    bool text(const std::string& t) { return sendText(g, t); }
    QuestionScreen* screen() { return shownScreen(game); }
};

TEST_F(KeysFixture, AWholePuzzleByKeyboard) {
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    ASSERT_NE(screen(), nullptr);
    const std::string word = screen()->params.word;
    // A wrong letter first (one the answer does not start with), taken back with Backspace.
    EXPECT_FALSE(key("backspace"));  // nothing to take back yet
    bool typedWrong = false;
    for (const char c : std::string("zqxjkvwy")) {
        if (word.find(c) != std::string::npos) continue;
        if (text(std::string(1, c))) {
            typedWrong = true;
            break;
        }
    }
    if (typedWrong) {
        EXPECT_TRUE(key("backspace"));
    }
    // Upper-case text presses the same keys.
    size_t typed = 0;
    for (const char c : word) {
        if (c == ' ' || c == '-' || c == '\'' || c == '!' || c == '?' || c == ',' || c == '.')
            continue;
        const std::string ch(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if ((static_cast<unsigned char>(c) & 0x80) == 0) {
            EXPECT_TRUE(text(ch)) << "letter " << c;
            ++typed;
        }
    }
    ASSERT_GT(typed, 0u);
    EXPECT_EQ(game.db->getScore("arcade"), 2);
    g.wait(40.0 * static_cast<double>(word.size()) + 1000);
    ASSERT_FALSE(screen()->winGroup.expired());
    EXPECT_TRUE(key("return"));
    g.wait(600);
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->params.number, 2);

    // Escape goes back to the main menu.
    EXPECT_TRUE(key("escape"));
    EXPECT_EQ(game.options.currentSlideType, SlideType::mainMenu);
    EXPECT_EQ(topBar(game)->currentMode(), SlideType::mainMenu);
}

TEST_F(KeysFixture, EscapeClosesTheOpenOverlayFirst) {
    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    tapNamed(g, "languagebutton.flag");
    ASSERT_NE(findShown(g, "languagechooser"), nullptr);
    EXPECT_TRUE(key("escape"));
    EXPECT_EQ(findShown(g, "languagechooser"), nullptr);
    EXPECT_TRUE(game.options.infoShown);
    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(game.options.infoShown);
    EXPECT_EQ(findShown(g, "settingsmenu"), nullptr);
    // On the main menu with nothing open, Escape has nothing to do.
    EXPECT_FALSE(key("escape"));
}

// On a puzzle the zoomed photo is the innermost thing: Escape sends it back to its frame and
// the letters placed stay; a held Escape does no more; the next press leaves the puzzle.
TEST_F(KeysFixture, EscapeReturnsAZoomedPhotoBeforeLeavingThePuzzle) {
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(text(std::string(1, screen()->params.word[0])));
    tapNamed(g, "photo1");
    g.wait(450);
    auto* photo = dynamic_cast<PhotoFrame*>(findShown(g, "photo1"));
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(photo->zoomed);
    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(game.stage().key(KeyEvent{"escape", "", true}));
    g.wait(450);
    EXPECT_FALSE(photo->zoomed);
    EXPECT_DOUBLE_EQ(photo->xScale, 1);
    EXPECT_EQ(game.options.currentSlideType, SlideType::quiz);
    EXPECT_FALSE(screen()->wc.lock()->positions.front()->isEmpty);
    EXPECT_TRUE(key("escape"));
    EXPECT_EQ(game.options.currentSlideType, SlideType::mainMenu);
}

// An open alert is innermost of all. With the settings menu's "Start over?" alert drawn in the
// game, Escape cancels it and leaves the menu open, Return confirms it, and letters do nothing.
TEST_F(KeysFixture, EscapeCancelsTheAlertBeforeTheMenuUnderItAndReturnNeverStartsOver) {
    Game* gp = &game;
    game.services.alerts =
        createWindowedAlerts([gp](const AlertRequest* a) { return presentAlert(*gp, a); });
    game.db->updateScore("arcade", 7, true);
    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    tapNamed(g, "settingsmenu.restart");
    ASSERT_NE(shownAlertPanel(game), nullptr);
    EXPECT_EQ(textOf(findShown(g, "alertpanel.title")), game.lang->get("restart_warning_headline"));
    EXPECT_TRUE(text("a"));
    EXPECT_TRUE(key("escape"));
    EXPECT_EQ(shownAlertPanel(game), nullptr);
    EXPECT_TRUE(game.options.infoShown);
    EXPECT_EQ(game.db->getScore("arcade"), 7);

    // Return presses the safe button, Cancel, drawn as the default; starting over takes a
    // click on its own button.
    tapNamed(g, "settingsmenu.restart");
    ASSERT_NE(shownAlertPanel(game), nullptr);
    EXPECT_EQ(textOf(findShown(g, "alertpanel.button2.caption")),
              game.lang->get("restart_warning_cancel"));
    EXPECT_EQ(findShown(g, "alertpanel.button2")->tint, Color::rgb(38, 110, 216));
    EXPECT_TRUE(key("return"));
    EXPECT_EQ(shownAlertPanel(game), nullptr);
    EXPECT_EQ(game.db->getScore("arcade"), 7);

    tapNamed(g, "settingsmenu.restart");
    tapNamed(g, "alertpanel.button1");
    g.wait(0);
    EXPECT_EQ(shownAlertPanel(game), nullptr);
    EXPECT_EQ(game.db->getScore("arcade"), 1);
    EXPECT_TRUE(game.options.infoShown);  // shown again at once, as after every restart
    EXPECT_TRUE(key("escape"));
    EXPECT_FALSE(game.options.infoShown);
}

TEST_F(KeysFixture, LettersDoNothingUnderAnOverlayOrOffThePuzzle) {
    EXPECT_FALSE(text("a"));
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    ASSERT_NE(screen(), nullptr);
    const std::string first(1, screen()->params.word[0]);
    game.options.coinsAlertShown = true;  // the hints menu lies over the puzzle
    EXPECT_FALSE(text(first));
    EXPECT_FALSE(key("backspace"));
    game.options.coinsAlertShown = false;
    EXPECT_TRUE(text(first));
}

TEST_F(KeysFixture, TheWindowsTextForALetterKeyIsNotTypedTwice) {
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    ASSERT_NE(screen(), nullptr);
    const std::string first(1, screen()->params.word[0]);
    // The windowed runtime reports a press as a key and then as text, in the same frame.
    game.stage().key(KeyEvent{first, ""});
    game.stage().key(KeyEvent{"", first});
    g.wait(0);
    EXPECT_TRUE(key("backspace"));
    EXPECT_FALSE(key("backspace"));
}

TEST_F(KeysFixture, AccentedLettersComeThroughTextInputInEitherCase) {
    struct Case {
        const char* language;
        int position;
        const char* typed;
    };
    // Each answer holds a letter outside ASCII; typing the answer in one go solves the puzzle.
    const Case cases[] = {
        {"de", 2, "schlüssel"},
        {"da", 1, "ÆBLETRÆ"},
        {"fr", 2, "clÉ"},
        {"sv", 1, "äppelträd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        game.lang->set(game, c.language);
        game.db->updateScore("arcade", c.position, true);
        gameMain(game);
        g.wait(100);
        tapNamed(g, "mainmenu.play");
        g.wait(600);
        ASSERT_NE(screen(), nullptr);
        ASSERT_EQ(screen()->params.number, c.position);
        EXPECT_TRUE(text(c.typed));
        EXPECT_EQ(game.db->getScore("arcade"), c.position + 1);
        EXPECT_TRUE(key("escape"));
        g.wait(600);
    }
}

TEST_F(KeysFixture, APlainLetterPressesTheKeyShowingItWithAnAccent) {
    struct Case {
        const char* language;
        int position;
        const char* typed;
    };
    // The keyboards of these answers have no key of the plain letter, only the accented one.
    const Case cases[] = {
        {"fr", 2, "cle"},
        {"sv", 1, "appeltrad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        game.lang->set(game, c.language);
        game.db->updateScore("arcade", c.position, true);
        gameMain(game);
        g.wait(100);
        tapNamed(g, "mainmenu.play");
        g.wait(600);
        ASSERT_NE(screen(), nullptr);
        ASSERT_EQ(screen()->params.number, c.position);
        EXPECT_TRUE(text(c.typed));
        EXPECT_EQ(game.db->getScore("arcade"), c.position + 1);
        EXPECT_TRUE(key("escape"));
        g.wait(600);
    }
}

TEST(FoldedLetters, AccentsGoAndCaseFoldsLettersWithoutOneStay) {
    const std::pair<const char*, const char*> cases[] = {
        {"É", "e"}, {"È", "e"}, {"Ê", "e"}, {"Ö", "o"}, {"Å", "a"},
        {"Ñ", "n"}, {"e", "e"}, {"Æ", "æ"}, {"Ø", "ø"}, {"\xff", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(foldedLetters(in), want) << in;
}

class KeysOnAScreenTest : public test::PlayFixture {
  protected:
    bool key(const std::string& name) { return sendKey(headless(), name); }
    bool text(const std::string& t) { return sendText(headless(), t); }
};

TEST_F(KeysOnAScreenTest, BackspaceTakesTheRightmostLetterThatIsNotLocked) {
    show("apple");
    // A reveal locks the last letter in its place.
    auto e = visibleKey("e");
    auto& list = keyboard().correctTiles;
    list.erase(std::find(list.begin(), list.end(), e));
    list.push_back(e);
    useReveal(game(), screen());
    ASSERT_EQ(rowText(), "____e");
    EXPECT_TRUE(text("a"));
    EXPECT_TRUE(key("p"));
    ASSERT_EQ(rowText(), "ap__e");
    EXPECT_TRUE(key("backspace"));
    EXPECT_EQ(rowText(), "a___e");
    EXPECT_TRUE(key("backspace"));
    EXPECT_EQ(rowText(), "____e");
    EXPECT_FALSE(key("backspace"));
    EXPECT_EQ(rowText(), "____e");
    EXPECT_EQ(countSound("tileback"), 2u);
}

// Holding a key sends its press again and again, as key and as text; the letter is placed
// once. Backspace is the one key whose repeats count: held, it clears the row.
TEST_F(KeysOnAScreenTest, AHeldKeyPlacesOneLetterButAHeldBackspaceRepeats) {
    show("apple");
    auto held = [this](KeyEvent e) {
        e.repeat = true;
        const bool used = game().stage().key(e);
        headless().wait(0);
        return used;
    };
    EXPECT_TRUE(text("p"));
    for (int i = 0; i < 3; ++i) {
        held(KeyEvent{"p", ""});
        held(KeyEvent{"", "p"});
        held(KeyEvent{"", "P"});
    }
    EXPECT_EQ(rowText(), "p____");
    EXPECT_EQ(countSound("tile_pressed"), 1u);
    // A new press of the same letter is a letter again.
    EXPECT_TRUE(key("p"));
    EXPECT_TRUE(text("l"));
    ASSERT_EQ(rowText(), "ppl__");
    EXPECT_TRUE(key("backspace"));
    EXPECT_TRUE(held(KeyEvent{"backspace", ""}));
    EXPECT_EQ(rowText(), "p____");
    EXPECT_TRUE(held(KeyEvent{"backspace", ""}));
    EXPECT_FALSE(held(KeyEvent{"backspace", ""}));
    EXPECT_EQ(rowText(), "_____");
}

TEST_F(KeysOnAScreenTest, ALetterPressesTheFirstVisibleKeyInKeyboardOrder) {
    show("apple");
    std::vector<std::shared_ptr<LetterKey>> ps;
    for (auto& k : keyboard().keys)
        if (k->value == "p") ps.push_back(k);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_TRUE(text("P"));
    EXPECT_TRUE(ps[0]->hidden());
    EXPECT_FALSE(ps[1]->hidden());
    EXPECT_TRUE(key("p"));
    EXPECT_TRUE(ps[1]->hidden());
    EXPECT_EQ(rowText(), "pp___");
    EXPECT_EQ(countSound("tile_pressed"), 2u);
    // No third p on the keyboard.
    EXPECT_FALSE(key("p"));
}

TEST(KeysUnderTheTutorialTest, LettersWaitUntilTheTutorialIsGone) {
    test::HeadlessOptions o;
    o.releaseBuild = true;  // the first-play tutorial is shown in the player's build
    HeadlessGame g(o);
    g.wait(700);
    tapNamed(g, "mainmenu.play");
    g.wait(600);
    QuestionScreen* q = shownScreen(g.game());
    ASSERT_NE(q, nullptr);
    ASSERT_NE(findShown(g, "tutorial"), nullptr);
    const std::string first(1, q->params.word[0]);
    // A finger on the key would land on the tutorial, so the key does nothing either.
    EXPECT_FALSE(sendText(g, first));
    EXPECT_FALSE(sendKey(g, first));
    for (int press = 0; press < 10 && findShown(g, "tutorial"); ++press) {
        g.tap(160, 300);
        g.wait(500);
    }
    ASSERT_EQ(findShown(g, "tutorial"), nullptr);
    EXPECT_TRUE(sendText(g, first));
    EXPECT_TRUE(sendKey(g, "backspace"));
}

}  // namespace
}  // namespace kb
