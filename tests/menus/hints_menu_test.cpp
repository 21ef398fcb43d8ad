/*
 * Runs a headless game with the bonus-hints menu and checks what each bonus action opens, unlocks
 * and pays. Tests reach an action either by tapping its button on the stage or by calling the
 * bonus actions object directly, and the scripted social, composer, link and video services then
 * supply the outcome. A reward comes in two steps: the `bonus_` flag in the player store is set
 * first, and the reveals follow about a second later. Most tests therefore take a baseline of
 * reveals, act, wait about 1100 ms and compare. Game time moves only through the fixture's waits,
 * so the order and length of those waits are part of each test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "content/lang.h"
#include "core/seams.h"
#include "engine/scroll_view.h"
#include "menus/bonus_actions.h"
#include "menus/hints_menu.h"
#include "menus/menu_test_support.h"
#include "menus/settings_menu.h"
#include "menus/video_request.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "toolkit/plates.h"

namespace kb {
namespace {

using test::contains;
using test::eventsSince;
using test::findIn;
using test::findShown;
using test::HeadlessGame;
using test::HeadlessOptions;
using test::soundsSince;
using test::textOf;

// Everything but the device and the build kind keeps its default, so a case differs from the plain
// fixture only in what it names.
HeadlessOptions on(std::string device, bool release = false) {
    HeadlessOptions o;
    o.device = std::move(device);
    o.releaseBuild = release;
    return o;
}

// A headless game on its main menu, with the game's own bonus actions at hand.
struct HintsMenuFixture {
    // Takes options rather than being a gtest fixture itself, so that a plain TEST can build one
    // game per device or build kind inside a loop.
    explicit HintsMenuFixture(HeadlessOptions o = {}) : g(o), game(g.game()) {
        g.wait(700);
        actions = loadHintsMenu(game);
    }
    // Has to stay declared before `game`: members are initialised in declaration order, and the
    // reference is bound to what g.game() returns. `actions` comes last and so is released before
    // the game goes.
    HeadlessGame g;
    Game& game;
    std::shared_ptr<BonusActions> actions;

    // Returns null when the menu stayed shut, because the result is looked up among the shown
    // nodes and not taken from the call. While a menu is already open the call changes nothing, so
    // tests that need a new menu call close() first.
    HintsMenu* open(const std::string& source = "menubar") {
        showCoinsAlert(game, source);
        g.wait(250);
        return menu();
    }
    HintsMenu* menu() { return dynamic_cast<HintsMenu*>(findShown(g, "hintsmenu")); }
    // The main menu ends a stale social session a second after it is built; a post still out
    // then is one of the session that ended and pays nothing.
    void pastTheStartUpLogOut() { g.wait(400); }
    void close() { closeOpenOverlays(game); }
    // The actions of the shown buttons, top to bottom.
    std::vector<std::string> shownActions() {
        // Without a menu or a bonus group the list is empty, so an empty result does not tell the
        // two apart.
        std::vector<std::string> out;
        if (!menu() || !menu()->bonusGroup()) return out;
        double lastY = -1e9;
        for (const auto& c : menu()->bonusGroup()->children())
            if (auto* b = dynamic_cast<BonusButton*>(c.get())) {
                // Ties the order of the children to their order on the screen: each button must
                // lie strictly below the one before. The check is not fatal, so the caller still
                // gets the whole list to compare.
                EXPECT_GT(b->y, lastY) << b->action;
                lastY = b->y;
                out.push_back(b->action);
            }
        return out;
    }
    // The pointer does not own the button. Fetch it again after the menu was closed and reopened.
    BonusButton* button(const std::string& action) {
        return menu() ? dynamic_cast<BonusButton*>(menu()->button(action).get()) : nullptr;
    }
    // Taps the middle of the button of `action`.
    void press(const std::string& action) {
        BonusButton* b = button(action);
        // A fatal check ends only this helper, not the test that called it: after a missing button
        // the test goes on without a tap.
        ASSERT_NE(b, nullptr) << action;
        const Rect r = b->contentBounds();
        // A real tap at stage coordinates, so a button that takes no touch stays unpressed here,
        // while a direct getBonusHints call would still run its action.
        g.tap(r.x + r.w / 2, r.y + r.h / 2);
    }
    int64_t reveals() { return game.db->getReveals(); }
    // Remembers how many events exist now; count() then looks only at those recorded later.
    size_t mark() { return game.services.analytics->events.size(); }
    int count(size_t since, const std::string& event) {
        auto e = eventsSince(game, since);
        return static_cast<int>(std::count(e.begin(), e.end(), event));
    }
};

struct HintsMenuTest : ::testing::Test, HintsMenuFixture {};

TEST(HintsMenuLists, EachPlatformOffersItsLocalListInOrder) {
    struct Case {
        std::string device;
        std::vector<std::string> actions;
    } cases[] = {
        {"iphone5", {"fbinvite", "facebook", "newsletter", "twitter", "instagramfollow", "fblike"}},
        {"android", {"rate", "newsletter", "moreapps", "twitterfollow", "fblike"}},
    };
    for (const auto& c : cases) {
        HintsMenuFixture f(on(c.device));
        ASSERT_NE(f.open(), nullptr) << c.device;
        EXPECT_EQ(f.shownActions(), c.actions) << c.device;
        // Each 64 points below the one before, the first 50 below the subheadline.
        for (size_t i = 0; i < c.actions.size(); ++i)
            EXPECT_DOUBLE_EQ(f.button(c.actions[i])->y, 50 + 64.0 * i) << c.device << " " << i;
    }
}

TEST_F(HintsMenuTest, OpensOverEverythingAndClosesThroughTheBar) {
    // Taken before the opening tap, so that the last check also covers the taps that open and
    // close the menu: neither may fall through to the facebook button.
    const size_t since = mark();
    ASSERT_TRUE(test::tapNamed(g, "topbar.shop"));
    g.wait(250);
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(game.options.coinsAlertShown);
    EXPECT_EQ(menu()->parent(), game.pg.lock().get());
    EXPECT_EQ(coinsAlert(game).get(), menu());
    EXPECT_DOUBLE_EQ(findIn(*menu(), "hintsmenu.plate")->alpha, 1);
    auto scroll = menu()->scrollView();
    ASSERT_TRUE(scroll);
    EXPECT_DOUBLE_EQ(scroll->viewHeight(), game.device.sh);
    EXPECT_DOUBLE_EQ(findIn(*menu(), "hintsmenu.dragplate")->height(), 2.5 * game.device.sh);
    EXPECT_EQ(textOf(findIn(*menu(), "hintsmenu.subheadline")),
              game.lang->get("shop_subheadline_bonus"));
    // A second opening, from anywhere, does nothing while it is open.
    showCoinsAlert(game, "mainmenubutton");
    EXPECT_EQ(test::countNamed(*game.pg.lock(), "hintsmenu"), 1);
    ASSERT_TRUE(test::tapNamed(g, "topbar.close"));
    EXPECT_FALSE(game.options.coinsAlertShown);
    EXPECT_EQ(menu(), nullptr);
    EXPECT_EQ(count(since, "bonushints_facebook"), 0);
}

TEST_F(HintsMenuTest, StaysShutWhileTheSettingsAreOpen) {
    createSettingsMenu(game, false);
    g.wait(250);
    EXPECT_EQ(open(), nullptr);
    EXPECT_FALSE(game.options.coinsAlertShown);
}

TEST(HintsMenuLayout, ScreensThatAreNotTallSqueezeTheContent) {
    struct Case {
        // dropY is the distance of the content below the screen's centre. The iphone4 squeezes the
        // content to 0.96 of its height and sets it 30 points down instead of 20.
        std::string device;
        double yScale, dropY;
    } cases[] = {{"iphone5", 1, 20}, {"iphone4", 0.96, 30}};
    for (const auto& c : cases) {
        HintsMenuFixture f(on(c.device));
        ASSERT_NE(f.open(), nullptr);
        Node* content = findIn(*f.menu(), "hintsmenu.content");
        EXPECT_DOUBLE_EQ(content->yScale, c.yScale) << c.device;
        EXPECT_DOUBLE_EQ(content->y, f.game.device.cy + c.dropY) << c.device;
    }
}

TEST(HintsMenuGrant, NewsletterPaysOneRevealASecondLaterAndStaysDimmed) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release build" : "test build");
        HintsMenuFixture f(on("iphone5", release));
        f.open();
        const int64_t before = f.reveals();
        const size_t since = f.mark(), sounds = f.g.sounds().played().size();
        f.press("newsletter");
        EXPECT_EQ(f.game.services.urls->opened.back(), f.game.options.tables().newsLetterLink);
        // The flag and the dimming are there right after the press, while the reveal is still to
        // come.
        EXPECT_TRUE(f.game.db->isUnlocked("bonus_newsletter"));
        EXPECT_DOUBLE_EQ(f.button("newsletter")->alpha, 0.4);
        // 990 ms stop just short of the one-second delay, and the 20 ms below take the clock to
        // 1010. The reveal and its sound are thus both pinned to that gap.
        f.g.wait(990);
        EXPECT_EQ(f.reveals(), before);
        EXPECT_FALSE(contains(soundsSince(f.g, sounds), "sound/ka_ching.mp3"));
        f.g.wait(20);
        EXPECT_EQ(f.reveals(), before + 1);
        EXPECT_TRUE(contains(soundsSince(f.g, sounds), "sound/ka_ching.mp3"));
        Node* popup = findShown(f.g, "purchasepopup");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(textOf(findIn(*popup, "times")), "X");
        EXPECT_EQ(textOf(findIn(*popup, "amount")), "1");
        // One press leaves two different events, one for the press and one for the unlocking, each
        // exactly once.
        EXPECT_EQ(f.count(since, "bonushints_newsletter"), 1);
        EXPECT_EQ(f.count(since, "bonushints_unlocked_newsletter"), 1);

        // Pressed again in the same menu: only a test build pays again.
        f.press("newsletter");
        f.g.wait(1100);
        // Counted from the first baseline: the release build stays at one reveal, the test build
        // has now been paid twice.
        EXPECT_EQ(f.reveals(), before + (release ? 1 : 2));

        // Reopened: dimmed, and the button takes no touch in either build.
        f.close();
        f.open();
        EXPECT_DOUBLE_EQ(f.button("newsletter")->alpha, 0.4);
        // A new baseline, because the two builds have reached different totals by now.
        const int64_t now = f.reveals();
        f.press("newsletter");
        f.g.wait(1100);
        EXPECT_EQ(f.reveals(), now);
        EXPECT_DOUBLE_EQ(f.button("facebook")->alpha, 1);
    }
}

TEST_F(HintsMenuTest, FacebookLogsInFirstAndPaysOnlyAfterThePost) {
    open("mainmenubutton");
    const int64_t before = reveals();
    press("facebook");
    // The login is not granted automatically here, so the action stays pending until grantLogin()
    // and the second press falls into that gap.
    ASSERT_TRUE(g.social().loginWaiting());
    // A second press while the first is on its way starts nothing.
    press("facebook");
    g.social().grantLogin();
    g.wait(50);
    int posts = 0;
    // Other requests may be in the record too, so only posts to the feed count; each match adds 1,
    // any other request 0.
    for (const auto& r : g.social().requests) posts += r.path == "me/feed" && r.method == "POST";
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(reveals(), before);
    g.wait(1000);
    EXPECT_EQ(reveals(), before + 1);
    EXPECT_TRUE(game.db->isUnlocked("bonus_facebook"));
}

TEST_F(HintsMenuTest, AFailedPostPaysNothingAndLeavesTheButtonPressable) {
    g.social().autoGrant = true;
    g.social().fail("me/feed");
    open();
    const int64_t before = reveals();
    press("facebook");
    g.wait(1500);
    EXPECT_EQ(reveals(), before);
    EXPECT_FALSE(game.db->isUnlocked("bonus_facebook"));
    EXPECT_DOUBLE_EQ(button("facebook")->alpha, 1);
    // The failed action must not stay marked as running. Along with the missing flag and the full
    // alpha, this puts the button back where it was before the press.
    EXPECT_FALSE(actions->inFlight("facebook"));
}

TEST_F(HintsMenuTest, AnActionStillRunningWhenTheMenuClosesPaysWithoutItsButton) {
    g.social().autoGrant = true;
    g.social().hold("me/feed");
    // Without this the waits would add up to 700 + 250 + 50 + 50 = 1050 ms with the post still
    // held, which runs into the log-out. With it, 1100 ms have passed before the menu even opens.
    pastTheStartUpLogOut();
    open();
    const int64_t before = reveals();
    press("facebook");
    g.wait(50);
    close();
    g.wait(50);
    g.social().release("me/feed");
    g.wait(1100);
    EXPECT_EQ(reveals(), before + 1);
    EXPECT_TRUE(game.db->isUnlocked("bonus_facebook"));
}

TEST_F(HintsMenuTest, InviteAndComposersPayOnlyForWhatWasSent) {
    struct Case {
        std::string action;
        // Runs after the press and a short wait, since the dialog or composer has to be up before
        // it can be finished or cancelled.
        std::function<void()> outcome;
        bool pays;
    } cases[] = {
        {"fbinvite", [&] { g.social().completeDialog("request=1&to[0]=2"); }, true},
        {"fbinvite", [&] { g.social().cancelDialog(); }, false},
        {"twitter", [&] { g.composers().finish("twitter", kComposerSent); }, true},
        {"twitter", [&] { g.composers().finish("twitter", kComposerCancelled); }, false},
        {"twitter", [&] { g.composers().finish("twitter", kComposerFailed); }, false},
    };
    g.social().autoGrant = true;
    pastTheStartUpLogOut();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + (c.pays ? " sent" : " not sent"));
        // An earlier paying case with the same action leaves its flag set, and the reopened menu
        // would then show a button that takes no touch.
        game.db->lock("bonus_" + c.action);
        open();
        const int64_t before = reveals();
        press(c.action);
        g.wait(50);
        c.outcome();
        g.wait(1100);
        // For a case that does not pay the factor is 0, so the total has to stay exactly at the
        // baseline.
        EXPECT_EQ(reveals(), before + (c.pays ? 1 : 0) * actions->amount(c.action));
        EXPECT_EQ(game.db->isUnlocked("bonus_" + c.action), c.pays);
        close();
    }
}

TEST_F(HintsMenuTest, TextMessagePaysAsSoonAsTheComposerShowsAndNothingWithoutOne) {
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "composer" : "no composer");
        game.db->lock("bonus_sms");
        g.composers().setAvailable("sms", available);
        const int64_t before = reveals();
        // Neither local list above offers "sms", so the action is called directly, with no menu
        // open. The flag is checked at once, before the composer has been given any outcome.
        actions->getBonusHints("sms", "hintmenu", {});
        EXPECT_EQ(game.db->isUnlocked("bonus_sms"), available);
        g.wait(1100);
        EXPECT_EQ(reveals(), before + (available ? 1 : 0));
    }
}

TEST_F(HintsMenuTest, PageLinksTryTheAppFirstAndTheWebWhenItWillNotOpen) {
    auto* urls = dynamic_cast<RecordingUrlOpener*>(game.services.urls.get());
    ASSERT_NE(urls, nullptr);
    const auto& t = game.options.tables();
    ASSERT_FALSE(facebookProfileAppLink(t.fbPageId).empty());
    struct Case {
        std::string action;
        bool appOpens;
        std::vector<std::string> opened;
    } cases[] = {
        {"fblike", false, {t.fbLikeLink}},
        {"fblike", true, {"fb://profile/" + t.fbPageId}},
        {"instagramfollow", false, {t.instagramFollowLink}},
        {"instagramfollow", true, {"instagram://user?username=" + t.instagramUsername}},
        {"twitterfollow", false, {t.twitterFollowLink}},
        {"moreapps", false, {t.moreAppsLink}},
        {"downloadapp", false, {t.tryNewAppLink}},
        {"url3", false, {t.tryNewAppLink}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + (c.appOpens ? " (app opens)" : ""));
        // Decides whether an app link opens. When it does not, the expected record holds the web
        // link alone; when it does, the web link must not appear.
        urls->appLinksOpen = c.appOpens;
        urls->opened.clear();
        game.db->lock("bonus_" + c.action);
        const int64_t before = reveals();
        actions->getBonusHints(c.action, "hintmenu", {});
        EXPECT_EQ(urls->opened, c.opened);
        // Lets this case's reward arrive before the next case takes its baseline; otherwise it
        // would be counted there.
        g.wait(1100);
        EXPECT_EQ(reveals(), before + actions->amount(c.action));
    }
}

TEST_F(HintsMenuTest, RatingGoesThroughTheRatingFeature) {
    std::vector<std::string> sources;
    game.features.rateTheApp = [&](Game&, const std::string& source) { sources.push_back(source); };
    actions->getBonusHints("rate", "hintmenu", {});
    EXPECT_EQ(sources, std::vector<std::string>{"hintmenu"});
    EXPECT_TRUE(game.db->isUnlocked("bonus_rate"));
}

TEST_F(HintsMenuTest, EveryLocalActionDoneLeavesNoBonusGroup) {
    OnlineBonus doc;
    // Two actions that are still open online. They do not bring the group back while every local
    // action is done: the local list decides whether there is a group, the online list what it
    // shows.
    doc.actionLists["bonusActions"] = {"url1", "url2"};
    game.features.onlineBonus = [doc](Game&) { return std::optional<OnlineBonus>(doc); };
    for (const auto& a : game.options.tables().bonusActions) game.db->unlock("bonus_" + a);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(menu()->bonusGroup(), nullptr);
    EXPECT_EQ(findIn(*menu(), "hintsmenu.subheadline"), nullptr);
    close();
    // One open local action is enough for the group to return, and it then holds the online
    // actions, not "fblike" itself.
    game.db->lock("bonus_fblike");
    open();
    EXPECT_EQ(shownActions(), (std::vector<std::string>{"url1", "url2"}));
}

TEST_F(HintsMenuTest, OnlineValuesChangeListAmountColourLabelAndLink) {
    OnlineBonus doc;
    doc.actionLists["bonusActions"] = {"newsletter", "sms", "url1", "url9"};
    doc.valuesReveals["newsletter"] = 4;
    doc.colors["sms"] = Color::rgb(1, 2, 3);
    doc.texts["en"] = {{"newsletter", "News!"}, {"url1", "Our page"}};
    doc.links["en"] = {{"url1", "https://example.org/one"}};
    // The document is captured by reference and has to outlive every call of the hook; here both
    // live to the end of the test.
    game.features.onlineBonus = [&doc](Game&) { return std::optional<OnlineBonus>(doc); };
    open();
    // "url9" has no done flag in the store: it is left out.
    EXPECT_EQ(shownActions(), (std::vector<std::string>{"newsletter", "sms", "url1"}));
    EXPECT_EQ(textOf(findIn(*button("newsletter"), "amount")), "4");
    EXPECT_EQ(textOf(findIn(*button("newsletter"), "label")), "News!");
    // "sms" has an online colour but no online amount or label, so those two fall back to the
    // local values. Each value is replaced on its own, not per action.
    EXPECT_EQ(textOf(findIn(*button("sms"), "amount")), "1");
    EXPECT_EQ(textOf(findIn(*button("sms"), "label")), game.lang->get("bonus_hint_headline_sms"));
    EXPECT_EQ(findIn(*button("sms"), "plate")->tint, Color::rgb(1, 2, 3));
    EXPECT_EQ(findIn(*button("url1"), "plate")->tint,
              game.options.tables().bonusActionsColors.at("url1"));
    const int64_t before = reveals();
    press("newsletter");
    g.wait(1100);
    EXPECT_EQ(reveals(), before + 4);
    press("url1");
    EXPECT_EQ(game.services.urls->opened.back(), "https://example.org/one");
    g.wait(1100);
    // The 4 comes from the online document. It gives no amount for "url1", so the 3 is the local
    // one, and the total is 7 above the baseline.
    EXPECT_EQ(reveals(), before + 4 + 3);
}

TEST_F(HintsMenuTest, PlaceholdersAreFilledOnlyForTheirOwnAction) {
    OnlineBonus doc;
    // Each placeholder appears twice: once in the action that fills it and once in another, where
    // it must stay in the label as written. The invitation's amount is 10.
    doc.texts["en"] = {{"fbinvite", "Invite XAMOUNTX"},
                       {"newsletter", "News XAMOUNTX"},
                       {"twitter", "Tweet XTITLEX"},
                       {"facebook", "Post XTITLEX"}};
    game.features.onlineBonus = [&doc](Game&) { return std::optional<OnlineBonus>(doc); };
    open();
    EXPECT_EQ(textOf(findIn(*button("fbinvite"), "label")), "Invite 10");
    EXPECT_EQ(textOf(findIn(*button("newsletter"), "label")), "News XAMOUNTX");
    EXPECT_EQ(textOf(findIn(*button("twitter"), "label")), "Tweet " + game.lang->get("title"));
    EXPECT_EQ(textOf(findIn(*button("facebook"), "label")), "Post XTITLEX");
}

TEST_F(HintsMenuTest, ADragThatStartsOnAButtonScrollsTheListAndPressesNothing) {
    open();
    BonusButton* b = button("newsletter");
    const Rect r = b->contentBounds();
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    const size_t since = mark();
    // The touch is sent phase by phase, because g.tap() has no movement in it.
    Stage& st = g.runtime().stage();
    st.touch(TouchPhase::Began, 0, x, y);
    g.wait(16);
    // A pressed button sits 4 points below its resting place, which shows that the touch really
    // began on it.
    EXPECT_DOUBLE_EQ(b->y, b->restY + 4);
    // Ten steps of 12 points take the finger 120 points up, with 16 ms between them.
    for (int i = 1; i <= 10; ++i) {
        st.touch(TouchPhase::Moved, 0, x, y - 12.0 * i);
        g.wait(16);
    }
    st.touch(TouchPhase::Ended, 0, x, y - 120);
    g.wait(16);
    EXPECT_DOUBLE_EQ(b->y, b->restY);
    // Asks for more than 50 of the 120 points, so the test does not depend on the list following
    // the finger exactly.
    EXPECT_LT(menu()->scrollView()->contentY(), -50);
    EXPECT_EQ(count(since, "bonushints_newsletter"), 0);
    EXPECT_FALSE(game.db->isUnlocked("bonus_newsletter"));
}

TEST_F(HintsMenuTest, GrantClearsTheOnlineCountOnce) {
    int cleared = 0;
    game.features.clearBonusActionsAvailable = [&](Game&) { ++cleared; };
    actions->getBonusHints("moreapps", "hintmenu", {});
    EXPECT_EQ(cleared, 1);
    // Nothing pays for an unknown action name, even when called directly.
    actions->getBonusHints("", "hintmenu", {});
    g.social().refuseLogin();
    g.wait(1100);
    EXPECT_FALSE(game.db->isUnlocked("bonus_facebook"));
    // The wait above also covers the payment for "moreapps", so the count is cleared with the
    // grant and not a second time when the reveals arrive.
    EXPECT_EQ(cleared, 1);
}

TEST_F(HintsMenuTest, APaidRewardClearsTheBadgeAndRefreshesTheRevealButton) {
    // Both hooks share this one value: while it holds a number the badge is shown, and the reset
    // has to take the badge away.
    std::optional<std::string> count = "3";
    game.features.bonusActionsAvailable = [&](Game&) { return count; };
    game.features.clearBonusActionsAvailable = [&](Game&) { count.reset(); };
    ASSERT_TRUE(test::tapNamed(g, "mainmenu.play"));
    g.wait(1500);
    ASSERT_NE(findShown(g, "pingcircle"), nullptr);
    Node* reveal = findShown(g, "hint_reveal");
    ASSERT_NE(reveal, nullptr);
    const std::string shown = textOf(findIn(*reveal, "hintcount"));
    ASSERT_TRUE(test::tapNamed(g, "sidebutton_free"));
    g.wait(300);
    press("newsletter");
    // Checked with no wait after the press, so the badge goes with the grant, before the reveal is
    // paid.
    EXPECT_EQ(findShown(g, "pingcircle"), nullptr);
    EXPECT_FALSE(count.has_value());
    g.wait(1100);
    // The button is looked up again instead of through the earlier pointer, in case the refresh
    // replaced it. If it showed 5 before, it must now show 6.
    EXPECT_EQ(textOf(findIn(*findShown(g, "hint_reveal"), "hintcount")),
              std::to_string(std::stoi(shown) + 1));
}

// The rewarded video, through the scripted video service.
struct VideoTest : HintsMenuTest {
    void SetUp() override {
        OnlineBonus doc;
        doc.actionLists["bonusActions"] = {"vungle", "newsletter"};
        // Captured by copy, because the document is local to SetUp and the hook is called after
        // SetUp has returned. It is set before the menu opens, since the local list for this
        // device has no "vungle".
        game.features.onlineBonus = [doc](Game&) { return std::optional<OnlineBonus>(doc); };
        open();
        before = reveals();
    }
    Node* cancelButton() { return findShown(g, "videocancel"); }
    int64_t before = 0;
};

TEST_F(VideoTest, AVideoThatEndsPaysAndHidesTheLoader) {
    press("vungle");
    EXPECT_EQ(g.videoAds().appId, game.options.tables().vungleAppId);
    ASSERT_NE(loader::current(game), nullptr);
    ASSERT_NE(cancelButton(), nullptr);
    EXPECT_EQ(textOf(findIn(*loader::current(game), "loadertext")),
              " " + game.lang->get("loading_video") + " ");
    g.wait(2500);  // no video yet: asked again every second
    // One request at the press and one after each full second: at 0, 1 and 2 s within the 2.5 s.
    EXPECT_EQ(g.videoAds().requests, 3);
    g.videoAds().ready();
    // The next request is due 3 s after the press, which this wait passes at 3.5 s; only then is
    // the ready video found and started.
    g.wait(1000);
    ASSERT_TRUE(g.videoAds().playing());
    // Pressed again while the request runs: nothing new starts.
    press("vungle");
    // Having been viewed takes the cancel button away but pays nothing yet; the reward waits for
    // the end of the video.
    g.videoAds().viewed();
    g.wait(200);
    EXPECT_EQ(cancelButton(), nullptr);
    EXPECT_EQ(reveals(), before);
    g.videoAds().ended();
    g.wait(1100);
    EXPECT_EQ(reveals(), before + 1);
    EXPECT_TRUE(game.db->isUnlocked("bonus_vungle"));
    EXPECT_EQ(actions->videoRequest(), nullptr);
}

TEST_F(VideoTest, ACancelledRequestStillPaysForAVideoThatStartsLate) {
    press("vungle");
    g.wait(300);
    ASSERT_TRUE(test::tapNamed(g, "videocancel"));
    g.wait(200);
    EXPECT_EQ(cancelButton(), nullptr);
    EXPECT_EQ(loader::current(game), nullptr);
    // The request already asked again before it heard of the cancel; that one finds a video.
    g.videoAds().ready();
    g.wait(1000);
    ASSERT_TRUE(g.videoAds().playing());
    g.videoAds().ended();
    g.wait(1100);
    EXPECT_EQ(reveals(), before + 1);
}

TEST_F(VideoTest, ACancelledRequestStopsAskingAtTheNextNoVideo) {
    press("vungle");
    g.wait(300);
    test::tapNamed(g, "videocancel");
    g.wait(5000);
    // The first request came with the press, the second was due a second later despite the cancel.
    // Its answer that there is no video ends the series, so the rest of the 5 s adds none.
    EXPECT_EQ(g.videoAds().requests, 2);
    EXPECT_EQ(actions->videoRequest(), nullptr);
    EXPECT_EQ(reveals(), before);
}

TEST_F(VideoTest, WithoutAVideoTheRequestEndsWithTheLoaderAndSaysSo) {
    press("vungle");
    // Together with the 1500 ms below this puts the end between 19 and 20.5 s: still running
    // quietly at the first, over and announced at the second.
    g.wait(19000);
    ASSERT_NE(cancelButton(), nullptr);
    EXPECT_EQ(currentStatus(game), nullptr);
    g.wait(1500);
    EXPECT_EQ(cancelButton(), nullptr);
    EXPECT_EQ(loader::current(game), nullptr);
    // Not a silent end: the player hears that there is no video now.
    ASSERT_NE(currentStatus(game), nullptr);
    std::string shown;
    // A std::function, so that the lambda can call itself; it joins the texts of all text nodes
    // below the status in tree order.
    std::function<void(Node&)> walk = [&](Node& n) {
        if (auto* t = dynamic_cast<TextNode*>(&n)) shown += t->text();
        for (auto& c : n.children()) walk(*c);
    };
    walk(*currentStatus(game));
    // Its first sentence (the rows may come in any order).
    std::string want = makeUppercase(game.lang->get("video_none"));
    // Without a full stop in the text, find() gives npos and the whole text is kept.
    want = want.substr(0, want.find('.'));
    // Spaces go from both sides, so that it does not matter where the message is broken into rows.
    std::erase(shown, ' ');
    std::erase(want, ' ');
    EXPECT_NE(shown.find(want), std::string::npos) << shown;
    const int asked = g.videoAds().requests;
    // One request a second from the press on gives at most 20 within the time limit, at 0 to 19 s.
    // The further 10 s must then add none.
    EXPECT_LE(asked, 20);
    g.wait(10000);
    EXPECT_EQ(g.videoAds().requests, asked);
    EXPECT_EQ(actions->videoRequest(), nullptr);
    EXPECT_EQ(reveals(), before);
}

TEST_F(VideoTest, AVideoThatBreaksOffPaysNothing) {
    // Ready before the press, so the very first request finds a video and there is one playing to
    // break off.
    g.videoAds().ready();
    press("vungle");
    g.wait(100);
    ASSERT_TRUE(g.videoAds().error());
    g.wait(1200);
    EXPECT_EQ(cancelButton(), nullptr);
    EXPECT_EQ(reveals(), before);
    EXPECT_FALSE(game.db->isUnlocked("bonus_vungle"));
    EXPECT_DOUBLE_EQ(button("vungle")->alpha, 1);
}

TEST(DesktopVideoAds, EveryRequestHearsNoVideoReadyOnTheNextPoll) {
    auto ads = createDesktopVideoAds();
    std::vector<VideoAdEvent> heard;
    ads->init("id", [&](const VideoAdEvent& e) { heard.push_back(e); });
    ads->showVideo();
    // The handler must not be called from inside showVideo(): the answer waits for poll(), and
    // until then the service counts as busy.
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(ads->busy());
    ads->poll();
    ASSERT_EQ(heard.size(), 1u);
    // The refusal arrives as a Start event with its error flag set, so a handler has to look at
    // the flag before it takes Start to mean that a video is playing.
    EXPECT_EQ(heard[0].phase, VideoAdPhase::Start);
    EXPECT_TRUE(heard[0].isError);
    EXPECT_EQ(heard[0].error, kNoVideoReady);
    EXPECT_FALSE(ads->busy());
}

}  // namespace
}  // namespace kb
