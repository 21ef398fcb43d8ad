#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "frame/script_runner.h"
#include "helpers/headless_game.h"
#include "menus/menu_test_support.h"
#include "play/answer_row.h"
#include "play/keyboard.h"
#include "play/question_screen.h"

namespace kb::test {
namespace {

// The whole game from a fresh install, driven by script lines as a finger would: a touch
// belongs to the control it began on, wherever the finger goes afterwards.
struct FingerPaths : ::testing::Test {
    HeadlessGame g;
    void SetUp() override { g.wait(700); }

    void run(const std::string& script) {
        std::istringstream in(script);
        ASSERT_EQ(runScript(g.game(), in), 0) << script;
    }
    static Point centre(Node* n) {
        const Rect b = n->contentBounds();
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    static std::string line(const char* cmd, Point p) {
        return std::string(cmd) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    void openFirstPuzzle() {
        run(line("tap", centre(findShown(g, "mainmenu.play"))) + "wait 1500\n");
        ASSERT_NE(findShown(g, "questionscreen"), nullptr);
        prefilled = filledPositions();
    }
    // Letters the player placed (spaces and punctuation come pre-filled).
    int placedLetters() { return filledPositions() - prefilled; }
    int prefilled = 0;
    int filledPositions() {
        auto* screen = dynamic_cast<QuestionScreen*>(findShown(g, "questionscreen"));
        auto row = screen ? screen->wc.lock() : nullptr;
        if (!row) return -1;
        int n = 0;
        for (auto& p : row->positions) n += !p->isEmpty;
        return n;
    }
    // The i-th visible letter key from the left of the top row.
    Node* key(size_t i) {
        Node* board = findShown(g, "keyboard");
        return board && i < board->numChildren() ? board->child(i).get() : nullptr;
    }
};

TEST_F(FingerPaths, APressOnTheBackgroundReleasedOnPlayStartsNothing) {
    const Point play = centre(findShown(g, "mainmenu.play"));
    const size_t sounds = g.sounds().played().size();
    run("press 160 500\n" + line("move", play) + line("release", play) + "wait 1500\n");
    EXPECT_NE(findShown(g, "mainmenu"), nullptr);
    EXPECT_EQ(findShown(g, "questionscreen"), nullptr);
    EXPECT_EQ(g.sounds().played().size(), sounds) << "a button sound means something fired";
    // The same release after a press on the button does start the game.
    run(line("press", play) + line("release", play) + "wait 1500\n");
    EXPECT_NE(findShown(g, "questionscreen"), nullptr);
}

TEST_F(FingerPaths, APressOnOneKeySlidOntoAnotherTypesNothing) {
    openFirstPuzzle();
    const Point first = centre(key(0)), second = centre(key(1));
    run(line("press", first) + line("move", second) + line("release", second) + "wait 100\n");
    EXPECT_EQ(placedLetters(), 0);
    auto* pressed = dynamic_cast<LetterKey*>(key(0));
    ASSERT_NE(pressed, nullptr);
    EXPECT_DOUBLE_EQ(pressed->y, pressed->homeY);
    // A press and release on the second key types it.
    run(line("press", second) + line("release", second) + "wait 100\n");
    EXPECT_EQ(placedLetters(), 1);
}

TEST_F(FingerPaths, AFlickOffAControlReturnsItAtOnceAndFiresNothing) {
    openFirstPuzzle();
    struct Case {
        const char* control;
        // The node the pressed look moves 2 points down.
        std::function<Node*(FingerPaths&)> moving;
    } cases[] = {
        {"letter key", [](FingerPaths& f) { return f.key(3); }},
        {"reveal button", [](FingerPaths& f) { return findShown(f.g, "hint_reveal"); }},
        {"bomb button", [](FingerPaths& f) { return findShown(f.g, "hint_bomb"); }},
        {"shop side button", [](FingerPaths& f) { return findShown(f.g, "sidebutton_shop"); }},
        {"free side button", [](FingerPaths& f) { return findShown(f.g, "sidebutton_free"); }},
        {"back icon",
         [](FingerPaths& f) {
             Node* b = findShown(f.g, "topbar.back");
             return b && b->numChildren() ? b->child(0).get() : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Node* n = c.moving(*this);
        ASSERT_NE(n, nullptr);
        const double rest = n->y;
        const Point at = centre(n);
        const size_t sounds = g.sounds().played().size();
        run(line("press", at));
        EXPECT_DOUBLE_EQ(n->y, rest + 2);
        // The first motion already lies far outside the control, over the photos.
        run("move 160 250\n");
        EXPECT_DOUBLE_EQ(n->y, rest);
        run("release 160 250\nwait 600\n");
        EXPECT_DOUBLE_EQ(n->y, rest);
        EXPECT_EQ(g.sounds().played().size(), sounds) << "every one of them sounds when it fires";
        EXPECT_EQ(placedLetters(), 0);
        EXPECT_NE(findShown(g, "questionscreen"), nullptr);
    }
}

}  // namespace
}  // namespace kb::test
