/*
 * Plays the device-code panel and the post dialog in a headless game, from the gateway call that
 * opens them to the result its listener hears. Input goes in as stage keys, taps on named nodes or
 * script lines, and a scripted network stands in for the service: tests grant or refuse its log-in
 * and read back the requests it recorded. A log-in must be under way before a code can be prompted
 * or an answer given, hence the short waits after each login call. Posts are checked as whole
 * lists, so a second post fails a test as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "engine/key_focus.h"
#include "frame/script_runner.h"
#include "helpers/headless_game.h"
#include "menus/desktop_keys.h"
#include "menus/menu_test_support.h"
#include "social/device_code_panel.h"
#include "social/fb_helper.h"
#include "social/post_dialog.h"
#include "storage/player_store.h"
#include "toolkit/text_box.h"

namespace kb {
namespace {

using test::findShown;
using test::tapNamed;

// Fixture for both panels, with the game already past its start-up when a test body begins.
class SocialPanelsTest : public ::testing::Test {
  protected:
    SocialPanelsTest() : game(g.game()), social(g.social()) {
        g.wait(2000);  // past the start-up's silent log-out
        fb = std::dynamic_pointer_cast<FbHelper>(game.fbHelper);
    }
    // Matches the whole event name. The list is not cleared between rounds, so a false result
    // covers everything since the game started.
    bool tracked(const std::string& name) const {
        const auto& e = game.services.analytics->events;
        return std::find(e.begin(), e.end(), name) != e.end();
    }
    // Sends a key name with no text, and returns whether anything on the stage used it.
    bool key(const std::string& name) {
        const bool used = game.stage().key(KeyEvent{name, ""});
        g.wait(0);
        return used;
    }
    // The counterpart of key: text with no key name, and the whole string in one event.
    bool type(const std::string& text) {
        const bool used = game.stage().key(KeyEvent{"", text});
        g.wait(0);
        return used;
    }
    // The order matters: the grant answers a log-in that is already waiting, so the request gets a
    // few frames first and the answer a few more before the state is checked.
    void logIn() {
        fb->login("test", nullptr);
        g.wait(20);
        social.grantLogin();
        g.wait(50);
        ASSERT_TRUE(fb->logged());
    }
    // Takes the first parameter of each feed request, which holds the posted text with the caption
    // joined on after a space.
    std::vector<std::string> feedPosts() const {
        std::vector<std::string> out;
        for (const auto& r : social.requests)
            if (r.path == "me/feed") out.push_back(r.params.at(0).second);
        return out;
    }

    // Must stay above the two references: members are initialised in declaration order, and both
    // are bound to what g returns.
    test::HeadlessGame g;
    Game& game;
    ScriptedSocialNetwork& social;
    std::shared_ptr<FbHelper> fb;
};

// Two endings come from the player at the panel and two from the network. Each must take the panel
// down, leave no log-in waiting and answer the listener.
TEST_F(SocialPanelsTest, TheDeviceCodePanelShowsTheCodeUntilTheLogInEnds) {
    ASSERT_TRUE(fb);
    enum class End { cancelButton, escape, granted, refused };
    struct Case {
        const char* name;
        End end;
        bool success;
    };
    for (const Case& c :
         {Case{"cancel button", End::cancelButton, false}, Case{"Escape", End::escape, false},
          Case{"granted", End::granted, true}, Case{"refused", End::refused, false}}) {
        // The granted round leaves the player logged in, and the refused round after it needs a
        // new log-in to refuse.
        fb->logOut("test", true);
        std::optional<FbResult> result;
        fb->login("mainmenu", [&](const FbResult& r) { result = r; });
        g.wait(20);
        ASSERT_TRUE(social.promptDeviceCode({"WXYZ-1234", "https://www.example.com/device"}));
        g.wait(400);
        ASSERT_NE(shownDeviceCodePanel(game), nullptr) << c.name;
        // The code's text node sits inside the named node, while the address below is itself the
        // named text node.
        auto* code =
            dynamic_cast<TextNode*>(test::findIn(*findShown(g, "devicecode.code"), "text"));
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->text(), "WXYZ-1234");
        auto* address = dynamic_cast<TextNode*>(findShown(g, "devicecode.address"));
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->text(), "https://www.example.com/device");

        // Modal: the main menu under it takes no tap.
        const auto menu = game.mg.main.lock();
        // The menu variable keeps the old menu alive across the tap, so an equal pointer
        // afterwards cannot be a new menu at a reused address.
        tapNamed(g, "mainmenu.play");
        EXPECT_EQ(game.mg.main.lock(), menu);
        EXPECT_EQ(game.mg.cat.lock(), nullptr) << c.name;

        switch (c.end) {
            case End::cancelButton:
                tapNamed(g, "devicecode.cancel");
                break;
            case End::escape:
                EXPECT_TRUE(key("escape"));
                break;
            case End::granted:
                social.grantLogin();
                break;
            case End::refused:
                social.refuseLogin();
                break;
        }
        g.wait(100);
        EXPECT_EQ(shownDeviceCodePanel(game), nullptr) << c.name;
        EXPECT_FALSE(social.loginWaiting()) << c.name;
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->success, c.success) << c.name;
        EXPECT_EQ(fb->logged(), c.success) << c.name;
    }
    // The event name ends in the string given to login. It is checked once after the loop, so it
    // shows that failures were tracked but not which round did it.
    EXPECT_TRUE(tracked("fb_loginFailed_mainmenu"));
}

TEST_F(SocialPanelsTest, TheDeviceCodeAddressOpensInTheBrowserOnlyWhenItIsAWebAddress) {
    for (const std::string address : {"https://www.example.com/device", "file:///etc/passwd"}) {
        fb->login("mainmenu", nullptr);
        g.wait(20);
        social.promptDeviceCode({"AB12", address});
        g.wait(400);
        // Cleared so that the list holds only what this round's tap opened.
        game.services.urls->opened.clear();
        tapNamed(g, "devicecode.address");
        // A prefix test: rfind with position 0 can match only at the start, so the https address
        // gives true and the file address false.
        const bool web = address.rfind("https://", 0) == 0;
        EXPECT_EQ(game.services.urls->opened,
                  web ? std::vector<std::string>{address} : std::vector<std::string>{})
            << address;
        // Ends this log-in, so the next address is prompted for a fresh one.
        social.refuseLogin();
        g.wait(50);
    }
}

// Adds a logged-in player with an open dialog to the panel fixture.
class PostDialogTest : public SocialPanelsTest {
  protected:
    // Logs in and opens the dialog through the gateway, as a share button does.
    void open(const std::string& message, std::optional<FbResult>& result) {
        logIn();
        // The listener writes to the caller's optional by reference, so that variable has to live
        // until the dialog has answered. The final true asks for the dialog instead of a direct
        // post.
        fb->postMessage({"shareprogress", message, "caption", "https://example.test/en", true},
                        [&result](const FbResult& r) { result = r; });
        g.wait(1100);  // slid in
        ASSERT_NE(shownPostDialog(game), nullptr);
    }
    // Looked up afresh on each call, so no test holds a box from a dialog that has closed. Null
    // when no such box is shown.
    TextBox* box() { return dynamic_cast<TextBox*>(findShown(g, "postdialog.text")); }
};

TEST_F(PostDialogTest, PostsTheEditedTextOnceAndClosesWithoutASecondPost) {
    std::optional<FbResult> result;
    open("I am on level 3", result);
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->focused()) << "the box has the focus at once";
    EXPECT_TRUE(game.rt.textInputArea().has_value());
    EXPECT_TRUE(tracked("fb_showDialog_shareprogress"));

    EXPECT_TRUE(key("backspace"));
    EXPECT_TRUE(type("4 \xE2\x80\x94 caf\xC3\xA9"));
    EXPECT_TRUE(key("backspace"));
    EXPECT_TRUE(key("backspace"));
    EXPECT_TRUE(type("fe!"));
    EXPECT_TRUE(key("a")) << "a key the box does not use stays in the dialog";
    EXPECT_EQ(box()->text(), "I am on level 4 \xE2\x80\x94 cafe!");

    Node* post = findShown(g, "postdialog.post");
    ASSERT_NE(post, nullptr);
    // Measured before the first tap, because the second must hit the same spot while the dialog is
    // already closing.
    const Rect b = post->contentBounds();
    g.tap(b.x + b.w / 2, b.y + b.h / 2);
    g.tap(b.x + b.w / 2, b.y + b.h / 2);
    EXPECT_EQ(shownPostDialog(game), nullptr) << "the dialog is closing";
    EXPECT_FALSE(game.rt.textInputArea().has_value()) << "the focus is given back at once";
    g.wait(400);
    EXPECT_EQ(findShown(g, "postdialog"), nullptr) << "gone once the plate faded";
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->success);
    EXPECT_EQ(feedPosts(),
              (std::vector<std::string>{"I am on level 4 \xE2\x80\x94 cafe! caption"}));
    EXPECT_TRUE(tracked("fb_posted_shareprogress"));
}

TEST_F(PostDialogTest, CancelAndEscapeCloseWithoutPosting) {
    for (const bool byEscape : {false, true}) {
        std::optional<FbResult> result;
        open("Look at this", result);
        // Edited first, so that closing is shown to drop changed text as well as the prefilled
        // message.
        type(" edited");
        if (byEscape) {
            EXPECT_TRUE(key("escape"));
        } else {
            tapNamed(g, "postdialog.cancel");
        }
        g.wait(1100);
        EXPECT_EQ(findShown(g, "postdialog"), nullptr) << byEscape;
        // The caller hears that nothing was posted (its share button is free again); no
        // status text, no post event.
        ASSERT_TRUE(result.has_value()) << byEscape;
        EXPECT_FALSE(result->success) << byEscape;
        EXPECT_EQ(result->errorMessage, "cancelled") << byEscape;
        EXPECT_TRUE(feedPosts().empty()) << byEscape;
        // Giving up is reported to the caller as a failed result but must not be counted as a
        // failed post.
        EXPECT_FALSE(tracked("fb_failed_shareprogress")) << byEscape;
        EXPECT_FALSE(game.rt.textInputArea().has_value()) << byEscape;
        // The keys are the game's again: Escape no longer reaches a dialog.
        EXPECT_FALSE(type("x")) << "typing reaches no box once the dialog is gone";
    }
}

// The keyboard's focus ring reaches the dialog's buttons from the text box: the arrows move
// the caret while the ring is on the box or hidden, Tab takes the ring to the buttons, and
// Enter there presses the button (no new line is typed), posting once.
TEST_F(PostDialogTest, TabTakesTheRingFromTheTextToThePostButtonAndEnterPosts) {
    std::optional<FbResult> result;
    open("ab", result);
    ASSERT_NE(box(), nullptr);
    // The caret starts after the b, so one step left puts it between the letters and the x makes
    // "axb".
    EXPECT_TRUE(key("left"));
    EXPECT_TRUE(type("x"));
    EXPECT_EQ(box()->text(), "axb") << "the arrows are the caret's while no ring shows";
    KeyFocus& focus = game.stage().keyFocus();
    Node* post = findShown(g, "postdialog.post");
    ASSERT_NE(post, nullptr);
    // Six presses at most, so a ring that never gets to the button fails the assertion below
    // instead of looping for ever.
    for (int i = 0; i < 6 && focus.focused() != post; ++i) key("tab");
    ASSERT_EQ(focus.focused(), post);
    // Every control the ring can visit must belong to the dialog, either by its name or as a child
    // of the text box.
    for (Node* n : focus.controls())
        EXPECT_TRUE(n->name.rfind("postdialog", 0) == 0 || n->parent()->name == "postdialog.text")
            << n->name << " lies under the dialog";
    EXPECT_TRUE(key("return"));
    // Another Return while the dialog is closing must still be taken, and the single entry in
    // feedPosts below shows that it posts nothing more.
    EXPECT_TRUE(game.stage().key(KeyEvent{"return", "", true}));
    g.wait(400);
    EXPECT_EQ(findShown(g, "postdialog"), nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->success);
    EXPECT_EQ(feedPosts(), (std::vector<std::string>{"axb caption"}));
}

// Under reduced motion the sheet fades in and out where it is, over the slide's time, and the
// dialog still closes and answers as before.
TEST_F(PostDialogTest, UnderReducedMotionTheSheetFadesInPlace) {
    // Set before the dialog opens, since the opening itself is under test. The open helper is not
    // used because its 1100 ms wait would run past the fade.
    game.options.reducedMotion = true;
    logIn();
    std::optional<FbResult> result;
    fb->postMessage({"shareprogress", "hi", "caption", "https://example.test/en", true},
                    [&result](const FbResult& r) { result = r; });
    g.wait(20);
    Node* sheet = findShown(g, "postdialog.sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->y, 0);
    g.wait(480);
    EXPECT_DOUBLE_EQ(sheet->y, 0);
    // About 500 ms in, the sheet is part way through its fade. The band from 0.2 to 0.8 rules out
    // both a jump to full and a late start without fixing the exact curve.
    EXPECT_GT(sheet->alpha, 0.2);
    EXPECT_LT(sheet->alpha, 0.8);
    g.wait(600);
    EXPECT_DOUBLE_EQ(sheet->alpha, 1);
    tapNamed(g, "postdialog.cancel");
    // Read part way through closing: the sheet is still in the tree and still in place, but
    // already fading.
    g.wait(150);
    EXPECT_DOUBLE_EQ(sheet->y, 0);
    EXPECT_LT(sheet->alpha, 1);
    g.wait(400);
    EXPECT_EQ(findShown(g, "postdialog"), nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
}

TEST_F(PostDialogTest, APrefilledMessageWithBrokenBytesIsEditedSafely) {
    std::optional<FbResult> result;
    // The closing byte C3 starts a two-byte character that never ends, so the box shows the
    // replacement character EF BF BD for it.
    open("Score \xF0\x9F\x8E\x89 100\xC3", result);
    EXPECT_EQ(box()->text(), "Score \xF0\x9F\x8E\x89 100\xEF\xBF\xBD");
    // Five characters go: the replacement character, the three digits and the space before them.
    // The emoji's four bytes then go with a single press.
    for (int i = 0; i < 5; ++i) key("backspace");
    EXPECT_EQ(box()->text(), "Score \xF0\x9F\x8E\x89");
    key("backspace");
    EXPECT_EQ(box()->text(), "Score ") << "the emoji goes whole";
}

TEST_F(PostDialogTest, ASecondDialogIsNotOpenedOverTheFirst) {
    std::optional<FbResult> first, second;
    open("first", first);
    // Refused while the first dialog is open: this listener hears a failure, and the first keeps
    // its text and stays unanswered.
    fb->postMessage({"sharerank", "second", "", "", true},
                    [&second](const FbResult& r) { second = r; });
    g.wait(1100);
    EXPECT_EQ(test::countNamed(game.stage().root(), "postdialog"), 1);
    EXPECT_EQ(box()->text(), "first");
    ASSERT_TRUE(second.has_value()) << "the second caller is not left waiting";
    EXPECT_FALSE(second->success);
    EXPECT_FALSE(first.has_value());
}

TEST_F(PostDialogTest, AScriptTypesIntoTheDialogAndPostsIt) {
    std::optional<FbResult> result;
    open("Hi", result);
    std::map<std::string, std::string> written;
    // Keeps what the script writes in memory by name, so the tree dump can be read without a file.
    // Returning true reports the write as done.
    const ScriptOutput keep = [&](const std::string& path, std::string_view bytes) {
        written[path] = std::string(bytes);
        return true;
    };
    // Only one space after the command is dropped, so the second one joins "Hi" to "there", and
    // the # stays part of the text. The backspace then cuts "comment" to "commen" and Return adds
    // the line break before "bye".
    std::istringstream script(
        "text  there, \xC3\xA9t\xC3\xA9 # not a comment\nkey backspace\nkey return\n"
        "text bye\ntree t\npost-dialog post\n");
    ASSERT_EQ(runScript(game, script, keep), 0);
    EXPECT_NE(written["t"].find("postdialog.text"), std::string::npos);
    g.wait(100);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(
        feedPosts(),
        (std::vector<std::string>{"Hi there, \xC3\xA9t\xC3\xA9 # not a commen\nbye caption"}));

    // A script command that finds no dialog ends the run with 2, where a script that went through
    // gives 0.
    std::istringstream none("post-dialog post\n");
    EXPECT_EQ(runScript(game, none, keep), 2) << "no dialog is open any more";
}

TEST_F(SocialPanelsTest, AScriptShowsTheDeviceCodeAndEscapeGivesTheLogInUp) {
    // Starts from the menu's own button instead of the gateway, so the route a player takes is
    // covered too.
    tapNamed(g, "mainmenu.facebook");
    g.wait(50);
    ASSERT_TRUE(social.loginWaiting());
    std::istringstream show(
        "social device-code QRST-5678 https://www.example.com/device\nwait 400\n");
    ASSERT_EQ(runScript(game, show), 0);
    ASSERT_NE(shownDeviceCodePanel(game), nullptr);
    std::istringstream escape("key escape\nwait 100\n");
    ASSERT_EQ(runScript(game, escape), 0);
    EXPECT_EQ(shownDeviceCodePanel(game), nullptr);
    EXPECT_FALSE(social.loginWaiting());
    EXPECT_FALSE(fb->logged());
    EXPECT_NE(findShown(g, "mainmenu.facebook"), nullptr) << "the menu still offers the log-in";
    // Escape has ended the log-in, so a code that comes now has nothing to attach to and the
    // script fails.
    std::istringstream late("social device-code A B\n");
    EXPECT_EQ(runScript(game, late), 2) << "no log-in is waiting";
}

}  // namespace
}  // namespace kb
