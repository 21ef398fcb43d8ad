// The payload handler: what a payload may ask for, and the three situations it meets.

#include <algorithm>

#include <gtest/gtest.h>

#include "content/lang.h"
#include "helpers/headless_game.h"
#include "push/trigger_push.h"
#include "storage/player_store.h"

namespace kb {
namespace {

using nlohmann::json;
using test::HeadlessGame;
using test::HeadlessOptions;

// The default alert text lets a test about the custom fields pass just the JSON. Both arguments
// are taken by value and moved into the payload.
NotificationPayload payload(json custom, std::string alert = "Come back!") {
    return NotificationPayload{std::move(alert), std::move(custom)};
}

// Counts exact name matches in the recorded event list. The list is not cleared between payloads,
// so a number expected late in a test includes the payloads sent earlier in it.
int count(Game& game, const std::string& name) {
    const auto& e = game.services.analytics->events;
    return static_cast<int>(std::count(e.begin(), e.end(), name));
}

TEST(PushPayload, OnlyWebLinksAndWholeRewardsFromOneToAThousandAreTaken) {
    struct Case {
        json custom;
        std::optional<std::string> url;
        bool rate;
        int coins;
    };
    // The inner double braces build a JSON object with one key. Links need an http or https
    // scheme, something after it and no space. The JSON type counts too: "true" and 1 are not a
    // rate request, and "100" and true are not coins. Whole floats pass, so 150.0 gives 150, while
    // 2.5, 1e300 and 1001 give 0 rather than a rounded or clamped reward.
    const Case cases[] = {
        {{{"url", "https://go.example/x"}}, "https://go.example/x", false, 0},
        {{{"url", "http://go.example/x?a=1"}}, "http://go.example/x?a=1", false, 0},
        {{{"url", "javascript:alert(1)"}}, std::nullopt, false, 0},
        {{{"url", "file:///etc/passwd"}}, std::nullopt, false, 0},
        {{{"url", "market://details?id=x"}}, std::nullopt, false, 0},
        {{{"url", "/relative/path"}}, std::nullopt, false, 0},
        {{{"url", "https://"}}, std::nullopt, false, 0},
        {{{"url", "https://a b"}}, std::nullopt, false, 0},
        {{{"url", 7}}, std::nullopt, false, 0},
        {{{"rate", true}}, std::nullopt, true, 0},
        {{{"rate", "true"}}, std::nullopt, false, 0},
        {{{"rate", 1}}, std::nullopt, false, 0},
        {{{"coins", 100}}, std::nullopt, false, 100},
        {{{"coins", 1}}, std::nullopt, false, 1},
        {{{"coins", 1000}}, std::nullopt, false, 1000},
        {{{"coins", 150.0}}, std::nullopt, false, 150},
        {{{"coins", 1001}}, std::nullopt, false, 0},
        {{{"coins", 0}}, std::nullopt, false, 0},
        {{{"coins", -5}}, std::nullopt, false, 0},
        {{{"coins", 2.5}}, std::nullopt, false, 0},
        {{{"coins", 1e300}}, std::nullopt, false, 0},
        {{{"coins", "100"}}, std::nullopt, false, 0},
        {{{"coins", true}}, std::nullopt, false, 0},
        {json::object(), std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        const PushActions a = readPushActions(payload(c.custom));
        // The dumped JSON names the failing row, since the cases share one loop.
        EXPECT_EQ(a.url, c.url) << c.custom.dump();
        EXPECT_EQ(a.rate, c.rate) << c.custom.dump();
        EXPECT_EQ(a.coins, c.coins) << c.custom.dump();
    }
}

TEST(PushPayload, InFrontTheAlertAsksAndCancelGrantsNothing) {
    HeadlessOptions o;
    o.releaseBuild = true;
    HeadlessGame g(o);
    Game& game = g.game();
    // Kept as a starting value so the check at the end does not depend on how many reveals a new
    // player gets.
    const auto reveals = game.db->getReveals();
    // The suspended flag is left alone here, which is what sends this payload to the alert; the
    // background test sets it first.
    triggerPush(game, payload({{"rate", true}, {"coins", 100}}, "Day nine"));
    ASSERT_EQ(game.services.alerts->openAlerts().size(), 1u);
    const AlertRequest& alert = *game.services.alerts->openAlerts()[0];
    EXPECT_EQ(alert.message, "Day nine");
    EXPECT_EQ(alert.title, game.lang->get("title"));
    // The order matters for the answers below: buttons are numbered from 1, so 1 is cancel and 2
    // is OK.
    EXPECT_EQ(alert.buttons,
              (std::vector<std::string>{game.lang->get("cancel_btn"), game.lang->get("ok_btn")}));
    EXPECT_EQ(count(game, "push_showAlert"), 1);
    const auto& played = g.sounds().played();
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](const auto& p) {
        return p.path.find("pushsound") != std::string::npos;
    }));
    ASSERT_TRUE(game.services.alerts->answer(1));
    // Longer than the three seconds a reward takes to arrive, so a grant made in spite of the
    // cancel would show up in the reveals.
    g.wait(4000);
    EXPECT_EQ(count(game, "push_cancelPressedAlert"), 1);
    EXPECT_EQ(count(game, "push_pushaction_alert"), 0);
    EXPECT_TRUE(game.services.urls->opened.empty());
    EXPECT_EQ(game.db->getReveals(), reveals);
}

TEST(PushPayload, InTheBackgroundTheActionsRunAtOnceAndCoinsComeAfterThreeSeconds) {
    HeadlessOptions o;
    o.releaseBuild = true;
    HeadlessGame g(o);
    Game& game = g.game();
    // This flag marks the game as coming from the background, so the payload's actions run without
    // an alert.
    game.options.pushItWasSuspended = true;
    const auto reveals = game.db->getReveals();
    const auto coins = game.db->getCoins();
    triggerPush(game, payload({{"coins", 150}, {"url", "https://go.example/news"}}));
    EXPECT_TRUE(game.services.alerts->openAlerts().empty());
    EXPECT_EQ(game.services.urls->opened, (std::vector<std::string>{"https://go.example/news"}));
    EXPECT_FALSE(game.options.theCurrentPushUrl.has_value()) << "cleared once opened";
    for (const char* e :
         {"push_pushaction_regular", "push_url_regular", "push_openUrl", "push_coins_regular"})
        EXPECT_EQ(count(game, e), 1) << e;
    // Stops one millisecond short of the delay; the next wait of 1 completes 3000, which pins the
    // moment of the grant from both sides.
    g.wait(2999);
    EXPECT_EQ(game.db->getReveals(), reveals);
    g.wait(1);
    EXPECT_EQ(game.db->getReveals(), reveals + 150);
    // Without the coin bonus the payload's "coins" field is paid out in reveals, and the coin
    // balance must not move.
    EXPECT_EQ(game.db->getCoins(), coins);

    // Under the coin bonus the same reward comes as coins.
    game.options.startUpTables().forceCoinBonus = true;
    triggerPush(game, payload({{"coins", 20}}));
    g.wait(3000);
    EXPECT_EQ(game.db->getCoins(), coins + 20);
    EXPECT_EQ(game.db->getReveals(), reveals + 150);

    // A payload without fields runs only the first step; a bad link opens nothing.
    triggerPush(game, payload(json::object()));
    triggerPush(game, payload({{"url", "javascript:alert(1)"}}));
    // Four payloads have gone through by now: the one with 150 and a link, the one with 20, the
    // empty one and the bad link. The link events stay at one because just the first payload
    // carried a usable link.
    EXPECT_EQ(count(game, "push_pushaction_regular"), 4);
    EXPECT_EQ(count(game, "push_openUrl"), 1);
    EXPECT_EQ(game.services.urls->opened.size(), 1u);
}

TEST(PushPayload, AnAlertAnsweredAfterALaterPayloadOpensThePushLink) {
    HeadlessOptions o;
    o.releaseBuild = true;
    HeadlessGame g(o);
    Game& game = g.game();
    // Nobody answers this alert yet. The link is kept in the game's options and not in the alert,
    // so the next payload can replace it.
    triggerPush(game, payload({{"url", "https://go.example/first"}}));
    triggerPush(game, payload(json::object()));  // no link: the stored one is gone
    ASSERT_TRUE(game.services.alerts->answer(2));
    g.wait(0);
    // The answer uses what is stored at that moment. With no link left it falls back to the
    // pushUrl of the tables, and neither the first link nor an empty one is opened.
    EXPECT_EQ(game.services.urls->opened,
              (std::vector<std::string>{game.options.tables().pushUrl}));
}

}  // namespace
}  // namespace kb
