#include <gtest/gtest.h>

#include "content/catalogue.h"
#include "menus/desktop_keys.h"
#include "menus/menu_test_support.h"
#include "play/category_view.h"
#include "play/question_screen.h"
#include "play/top_bar.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::tapNamed;

struct KeysFixture : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    void SetUp() override { g.wait(700); }
    bool key(const std::string& name) {
        const bool r = game.stage().key(KeyEvent{name, ""});
        g.wait(0);
        return r;
    }
    bool text(const std::string& t) {
        const bool r = game.stage().key(KeyEvent{"", t});
        g.wait(0);
        return r;
    }
    QuestionScreen* screen() {
        auto v = std::dynamic_pointer_cast<CategoryView>(game.mg.cat.lock());
        return v ? dynamic_cast<QuestionScreen*>(v->q.lock().get()) : nullptr;
    }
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
    EXPECT_EQ(game.options.currentSlideType, "mainmenu");
    EXPECT_EQ(topBar(game)->currentMode(), "mainmenu");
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

}  // namespace
}  // namespace kb
