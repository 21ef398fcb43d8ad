#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/catalogue.h"
#include "menus/menu_test_support.h"
#include "play/category_view.h"
#include "play/keyboard.h"
#include "play/question_screen.h"
#include "play/top_bar.h"
#include "play/win_panel.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::tapNamed;

// A fresh install played from the main menu through a whole category, as a finger would:
// every letter is a tap on a key where it is drawn, every next word a tap on the button.
struct PlayThrough : ::testing::Test {
    HeadlessGame g;
    Game& game = g.game();
    size_t lettersTyped = 0;

    void SetUp() override { g.wait(700); }  // past the launch splash

    QuestionScreen* screen() {
        auto view = std::dynamic_pointer_cast<CategoryView>(game.mg.cat.lock());
        return view ? dynamic_cast<QuestionScreen*>(view->q.lock().get()) : nullptr;
    }

    void tapCentre(const Node& n) {
        const Rect b = n.contentBounds();
        g.tap(b.x + b.w / 2, b.y + b.h / 2);
    }

    // Spells `word` on the screen's keyboard: each letter is the first visible key showing it.
    // Spaces and punctuation are on the row from the start.
    ::testing::AssertionResult typeAnswer(QuestionScreen& s) {
        auto board = s.kb.lock();
        if (!board) return ::testing::AssertionFailure() << "no keyboard";
        for (const std::string& c : s.wordArray) {
            if (c == " " || c == "!" || c == "?" || c == "," || c == "-" || c == "'" || c == ".")
                continue;
            auto it = std::find_if(board->keys.begin(), board->keys.end(),
                                   [&](auto& k) { return !k->hidden() && k->value == c; });
            if (it == board->keys.end())
                return ::testing::AssertionFailure()
                       << "no key left for '" << c << "' in " << s.params.word;
            tapCentre(**it);
            ++lettersTyped;
        }
        return ::testing::AssertionSuccess();
    }

    struct Stock {
        std::int64_t reveals, bombs, coins;
        bool operator==(const Stock&) const = default;
    };
    Stock stock() { return {game.db->getReveals(), game.db->getBombs(), game.db->getCoins()}; }

    size_t countSound(const std::string& name) {
        const std::string path = "sound/" + name + ".mp3";
        const auto& p = g.sounds().played();
        return static_cast<size_t>(
            std::count_if(p.begin(), p.end(), [&](auto& s) { return s.path == path; }));
    }
    size_t countEvent(const std::string& name) {
        const auto& e = game.services.analytics->events;
        return static_cast<size_t>(std::count(e.begin(), e.end(), name));
    }
};

TEST_F(PlayThrough, WholeCategoryFromPuzzleOneToTheCompletedPanelAndBack) {
    const auto& keys = game.catalogue->contentMaster.at("arcade");
    const int total = static_cast<int>(keys.size());
    ASSERT_EQ(total, 199);
    const Stock start = stock();

    tapNamed(g, "mainmenu.play");
    g.wait(600);

    std::vector<int> bonusPositions, rankUps;
    Stock earned{0, 0, 0};
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("puzzle " + std::to_string(n));
        QuestionScreen* s = screen();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->params.number, n);
        ASSERT_EQ(s->params.wordKey, keys[static_cast<size_t>(n - 1)]);
        const auto puzzle = game.catalogue->lookup("arcade", n, game.language);
        ASSERT_TRUE(puzzle && puzzle->record);
        ASSERT_EQ(s->params.word, puzzle->record->word);
        // The bar shows the puzzle being played.
        ASSERT_EQ(topBar(game)->rankValues().currentObjectNo, n);

        const Stock before = stock();
        ASSERT_TRUE(typeAnswer(*s));
        // The progress is stored the moment the row is right, in all three places.
        ASSERT_EQ(game.db->getScore("arcade"), n + 1);
        ASSERT_EQ(game.db->getCompletedScore("arcade"), n + 1);
        ASSERT_EQ(game.db->getBonusCompletedScore("arcade"), n + 1);

        g.wait(40.0 * static_cast<double>(s->wordArray.size()) + 800);
        auto panel = std::dynamic_pointer_cast<WinPanel>(s->winGroup.lock());
        ASSERT_TRUE(panel) << "no win panel after " << s->params.word;
        if (findShown(g, "rankupheadline")) rankUps.push_back(n);
        // Where the player stands: a bonus at each fifteenth, the closing text past the last
        // level end, the steps left otherwise; the progress share only with a bonus.
        const char* section = n % 15 == 0 ? "bonusrow" : n > 195 ? "closingtext" : "stepsleft";
        EXPECT_NE(findShown(g, section), nullptr) << section;
        EXPECT_EQ(findShown(g, "sharebutton") != nullptr, n % 15 == 0);
        const Stock after = stock();
        if (!(after == before)) {
            bonusPositions.push_back(n);
            earned.reveals += after.reveals - before.reveals;
            earned.bombs += after.bombs - before.bombs;
            earned.coins += after.coins - before.coins;
        }

        // Every entrance is over by 2800 ms; then the next-word button is where it is drawn.
        g.wait(2800);
        ASSERT_TRUE(tapNamed(g, "nextwordbutton"));
        g.wait(600);
    }

    // Thirteen level ends, each paid once: reveals and bombs in turn.
    EXPECT_EQ(bonusPositions,
              (std::vector<int>{15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180, 195}));
    EXPECT_EQ(earned.reveals, 7);
    EXPECT_EQ(earned.bombs, 6);
    EXPECT_EQ(earned.coins, 0);
    EXPECT_EQ(stock(), (Stock{start.reveals + 7, start.bombs + 6, start.coins}));
    // The rank goes up on the puzzle before each threshold.
    EXPECT_EQ(rankUps, (std::vector<int>{9, 19, 29, 39, 49, 59, 69, 79, 89, 99, 149, 199}));
    EXPECT_EQ(topBar(game)->rankValues().currentRank, 12);

    // Past the last puzzle: the completed panel, with its sound, events and flag.
    ASSERT_NE(findShown(g, "completedpanel"), nullptr);
    EXPECT_EQ(screen(), nullptr);
    EXPECT_EQ(countSound("final_screen"), 1u);
    EXPECT_EQ(countEvent("game_completedGategory_arcade"), 1u);
    EXPECT_TRUE(game.db->isUnlocked("completed_arcade"));
    EXPECT_EQ(game.db->getScore("arcade"), total + 1);

    // Every puzzle was right at the first try, with its sounds and events.
    EXPECT_EQ(countEvent("game_wonWord"), 199u);
    EXPECT_EQ(countEvent("game_wrongWord"), 0u);
    EXPECT_EQ(countEvent("game_newQuestion_arcade"), 199u);
    EXPECT_EQ(countSound("correct_word"), 199u);
    EXPECT_EQ(countSound("win_screen"), 199u);
    EXPECT_EQ(countSound("wrong_word"), 0u);
    EXPECT_EQ(countSound("game_started"), 199u);
    EXPECT_EQ(countSound("tile_pressed"), lettersTyped);

    // Restarting the category brings puzzle 1 back; what was reached before stays reached.
    ASSERT_TRUE(tapNamed(g, "completedpanel.reset"));
    g.wait(600);
    QuestionScreen* again = screen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->params.number, 1);
    EXPECT_EQ(again->params.wordKey, keys.front());
    EXPECT_EQ(findShown(g, "completedpanel"), nullptr);
    EXPECT_EQ(game.db->getScore("arcade"), 1);
    EXPECT_EQ(game.db->getCompletedScore("arcade"), total + 1);
    EXPECT_EQ(game.db->getBonusCompletedScore("arcade"), total + 1);
    EXPECT_EQ(topBar(game)->rankValues().currentRank, 0);
    EXPECT_EQ(topBar(game)->rankValues().currentObjectNo, 1);
    EXPECT_TRUE(again->categoryIsComplete);
    EXPECT_EQ(countEvent("game_categoryReset"), 1u);
}

}  // namespace
}  // namespace kb
