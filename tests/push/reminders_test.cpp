// The reminders: scheduled once per installation in the language of that moment, kept in a
// file that survives the game, and acted on whether they fall due while it runs or while it
// is closed.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "content/lang.h"
#include "helpers/headless_game.h"
#include "menus/main_group.h"
#include "platform/atomic_file.h"
#include "platform/notifications.h"
#include "push/reminders.h"
#include "storage/log_capture.h"
#include "storage/player_store.h"
#include "toolkit/plates.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::HeadlessOptions;
using test::TempDir;

constexpr long long kDay = 86400;

HeadlessOptions release(long long clock = 1767225600, std::string locale = "en") {
    HeadlessOptions o;
    o.releaseBuild = true;
    o.clock = clock;
    o.locale = std::move(locale);
    return o;
}

// The rating page is the rating prompt's to open: record who asked for it.
struct RatingRecorder {
    std::shared_ptr<std::vector<std::string>> sources =
        std::make_shared<std::vector<std::string>>();
    explicit RatingRecorder(Game& game) {
        game.features.rateTheApp = [s = sources](Game&, const std::string& source) {
            s->push_back(source);
        };
    }
};

bool tracked(Game& game, const std::string& name) {
    const auto& e = game.services.analytics->events;
    return std::find(e.begin(), e.end(), name) != e.end();
}

// The words of the status message showing, or "" without one.
std::string statusText(Game& game) {
    std::string out;
    std::function<void(Node&)> walk = [&](Node& n) {
        if (auto* t = dynamic_cast<TextNode*>(&n)) out += (out.empty() ? "" : " ") + t->text();
        for (auto& c : n.children()) walk(*c);
    };
    if (StatusGroup* status = currentStatus(game)) walk(*status);
    // Rows are padded with spaces: one space between words.
    std::string words;
    for (char ch : out)
        if (ch != ' ' || (!words.empty() && words.back() != ' ')) words += ch;
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
}

TEST(Reminders, AFreshInstallSchedulesTwentyOnceAndTheSecondStartNone) {
    TempDir docs;
    const std::vector<long long> days = {1,  2,  4,  7,  9,  12, 14, 18, 21, 25,
                                         30, 35, 40, 45, 52, 60, 67, 75, 83, 91};
    std::vector<long long> firstHandles;
    {
        HeadlessGame g(release(), &docs.path());
        Game& game = g.game();
        const auto& list = game.services.notifications->scheduled();
        ASSERT_EQ(list.size(), 20u);
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& n = list[i];
            EXPECT_EQ(n.dueAt - game.nowSeconds(), days[i] * kDay) << "entry " << i + 1;
            EXPECT_EQ(n.request.alert, game.lang->get("noti_" + std::to_string(days[i]) + "day"));
            EXPECT_FALSE(n.request.alert.empty());
            EXPECT_EQ(n.request.badge, 1);
            EXPECT_EQ(n.request.sound, "sound.mp3");
        }
        EXPECT_EQ(list[1].request.custom, (nlohmann::json{{"rate", true}, {"coins", 100}}));
        EXPECT_EQ(list[6].request.custom, (nlohmann::json{{"coins", 150}}));
        EXPECT_EQ(list[19].request.custom, (nlohmann::json{{"coins", 500}}));
        EXPECT_TRUE(list[0].request.custom.empty());
        firstHandles = game.options.scheduledNotifications;
        EXPECT_EQ(firstHandles.size(), 20u);
        EXPECT_TRUE(game.db->isUnlocked("notifications_scheduled"));
    }
    // A day later: the same twenty (one now due) are still there; nothing new was added.
    HeadlessGame again(release(1767225600 + kDay / 2), &docs.path());
    const auto& list = again.game().services.notifications->scheduled();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front().id, firstHandles.front());
    EXPECT_TRUE(again.game().options.scheduledNotifications.empty());
}

TEST(Reminders, TextsAreInTheLanguageOfSchedulingAndATestBuildSchedulesNothing) {
    HeadlessGame german(release(1767225600, "de"));
    ASSERT_EQ(german.game().language, "de");
    const auto& list = german.game().services.notifications->scheduled();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().request.alert, german.game().lang->get("noti_1day"));

    HeadlessGame dev;  // a test build: the flag is set, the schedule stays empty
    EXPECT_TRUE(dev.game().services.notifications->scheduled().empty());
    EXPECT_TRUE(dev.game().db->isUnlocked("notifications_scheduled"));
}

TEST(Reminders, OneDueWhileInFrontAsksFirstAndOkRatesAndGrantsAfterThreeSeconds) {
    HeadlessGame g(release());
    Game& game = g.game();
    auto& service = *game.services.notifications;
    const RatingRecorder ratings(game);
    service.fireNext();               // day 1: no payload
    ASSERT_TRUE(service.fireNext());  // day 2: rate and 100 reveals
    g.wait(0);
    g.wait(1000.0 / 60);
    EXPECT_TRUE(tracked(game, "notification_triggeredLocal"));
    // One alert at a time: the day-2 reminder waits for the day-1 one.
    ASSERT_EQ(game.services.alerts->openAlerts().size(), 1u);
    // The day-1 reminder: cancel grants nothing.
    const auto reveals = game.db->getReveals();
    ASSERT_TRUE(game.services.alerts->answer(1));
    g.wait(0);
    EXPECT_TRUE(tracked(game, "push_cancelPressedAlert"));
    ASSERT_EQ(game.services.alerts->openAlerts().size(), 1u);
    // The day-2 reminder: OK opens the rating page and grants 100 reveals 3 s later.
    ASSERT_TRUE(game.services.alerts->answer(2));
    g.wait(0);
    EXPECT_EQ(*ratings.sources, (std::vector<std::string>{"push"}));
    EXPECT_TRUE(tracked(game, "push_rate_alert"));
    g.wait(2999);
    EXPECT_EQ(game.db->getReveals(), reveals);
    g.wait(1);
    EXPECT_EQ(game.db->getReveals(), reveals + 100);
    EXPECT_TRUE(tracked(game, "push_coins_alert"));
}

TEST(Reminders, OneThatFellDueWhileClosedStartsTheGameWithoutAskingAndClearsTheBadge) {
    TempDir docs;
    { HeadlessGame first(release(), &docs.path()); }
    // The badge the closed game's icon shows, as the platform keeps it (read from a copy: reading
    // takes the launch notification out of the schedule).
    {
        TempDir copy;
        std::filesystem::copy_file(docs.path() / "notifications.json",
                                   copy.path() / "notifications.json");
        NotificationService closed(copy.path() / "notifications.json",
                                   [] { return 1767225600 + 2 * kDay + 5; });
        EXPECT_EQ(closed.badgeNumber(), 1);
        ASSERT_TRUE(closed.launchNotification().has_value());
    }
    // Started two days and a bit later: the day-2 reminder (rate, 100 reveals) is the launch.
    HeadlessGame g(release(1767225600 + 2 * kDay + 5), &docs.path());
    Game& game = g.game();
    EXPECT_EQ(game.services.notifications->badgeNumber(), 0);
    EXPECT_TRUE(tracked(game, "push_launchArgs"));
    EXPECT_TRUE(game.options.pushItWasSuspended);
    const auto reveals = game.db->getReveals();
    const RatingRecorder ratings(game);
    g.wait(799);
    EXPECT_FALSE(tracked(game, "push_pushaction_regular"));
    g.wait(1);
    EXPECT_TRUE(tracked(game, "push_pushaction_regular"));
    EXPECT_TRUE(game.services.alerts->openAlerts().empty()) << "a launch never asks";
    // The gift says where it comes from (the status shows it in capitals, row by row).
    EXPECT_NE(statusText(game).find("GIFT FROM YOUR REMINDER: 100"), std::string::npos)
        << statusText(game);
    EXPECT_EQ(*ratings.sources, (std::vector<std::string>{"push"}));
    g.wait(3000);
    EXPECT_EQ(game.db->getReveals(), reveals + 100);
    EXPECT_EQ(game.services.notifications->scheduled().size(), 18u);
    g.wait(10000 - 3800 - 1);
    EXPECT_TRUE(game.options.pushItWasSuspended);
    g.wait(1);
    EXPECT_FALSE(game.options.pushItWasSuspended);
}

// Shown once: in the game while the player looks at the window, on the desktop alone while not;
// what was shown on the desktop acts when the window has the focus again.
TEST(NotificationSchedule, ADueNotificationShowsInTheGameOrOnTheDesktopNeverBoth) {
    TempDir docs;
    long long now = 1000;
    std::vector<std::string> desktop, local, away;
    NotificationService s(
        docs.path() / "notifications.json", [&now] { return now; },
        [&desktop](const ScheduledNotification& n) { desktop.push_back(n.request.alert); });
    bool front = true;
    s.inFront = [&front] { return front; };
    s.onLocal = [&local](const NotificationPayload& p) { local.push_back(p.alert); };
    s.onAway = [&away](const NotificationPayload& p) { away.push_back(p.alert); };
    auto request = [](const char* alert, long long in) {
        NotificationRequest r;
        r.delaySeconds = in;
        r.alert = alert;
        return r;
    };
    s.schedule({request("looking", 10), request("away 1", 20), request("away 2", 30)});

    now = 1010;
    s.poll();
    EXPECT_EQ(local, std::vector<std::string>{"looking"});
    EXPECT_TRUE(desktop.empty());

    front = false;
    now = 1030;
    s.poll();
    s.poll();
    EXPECT_EQ(desktop, (std::vector<std::string>{"away 1", "away 2"}));
    EXPECT_EQ(local.size(), 1u);
    EXPECT_TRUE(away.empty()) << "nothing acts while the player is away";

    front = true;
    s.poll();
    s.poll();
    EXPECT_EQ(away, (std::vector<std::string>{"away 1", "away 2"}));
    EXPECT_EQ(local.size(), 1u);
    EXPECT_EQ(desktop.size(), 2u);
}

TEST(Reminders, ShownOnTheDesktopWhileAwayOneActsWhenThePlayerIsBackWithoutAsking) {
    HeadlessGame g(release());
    Game& game = g.game();
    auto& service = *game.services.notifications;
    bool front = false;
    service.inFront = [&front] { return front; };
    const RatingRecorder ratings(game);
    const auto reveals = game.db->getReveals();
    service.fireNext();  // day 1: no payload
    service.fireNext();  // day 2: rate and 100 reveals
    g.wait(1000);
    EXPECT_TRUE(game.services.alerts->openAlerts().empty());
    EXPECT_TRUE(ratings.sources->empty());

    front = true;
    g.wait(1000.0 / 60);
    g.wait(0);
    EXPECT_TRUE(game.services.alerts->openAlerts().empty()) << "back through it: no question";
    EXPECT_EQ(*ratings.sources, (std::vector<std::string>{"push"}));
    EXPECT_NE(statusText(game).find("100"), std::string::npos) << statusText(game);
    g.wait(3000);
    EXPECT_EQ(game.db->getReveals(), reveals + 100);
}

TEST(Reminders, OkOnAReminderWithoutActionsTakesThePlayerToTheNextPuzzle) {
    struct Case {
        const char* how;
        bool fromSettings;  // the hints menu is open over the main menu
        int button;
        bool toPuzzle;
    };
    const Case cases[] = {
        {"OK on the main menu", false, 2, true},
        {"OK over the hints menu", true, 2, true},
        {"Cancel", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        HeadlessGame g(release());
        Game& game = g.game();
        g.wait(700);
        if (c.fromSettings) {
            game.features.showCoinsAlert(game, "test");
            g.wait(300);
            ASSERT_TRUE(game.options.coinsAlertShown);
        }
        ASSERT_TRUE(game.services.notifications->fireNext());  // day 1: no payload
        g.wait(0);
        g.wait(1000.0 / 60);
        ASSERT_EQ(game.services.alerts->openAlerts().size(), 1u);
        ASSERT_TRUE(game.services.alerts->answer(c.button));
        g.wait(0);
        g.wait(600);
        EXPECT_EQ(game.options.currentSlideType == SlideType::quiz, c.toPuzzle);
        EXPECT_EQ(!game.mg.cat.expired(), c.toPuzzle);
        if (c.toPuzzle) {
            EXPECT_FALSE(game.options.coinsAlertShown);
        }
    }
}

TEST(DesktopNotifications, WithoutASessionBusNothingIsShownAndTheLogSaysSoOnce) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    testing::LogCapture log;
    auto present = createDesktopNotificationPresenter("Kellaby");
    ScheduledNotification n;
    n.request.alert = "Your next puzzle is waiting!";
    present(n);
    present(n);
    long mentions = std::count_if(log.lines().begin(), log.lines().end(), [](const auto& l) {
        return l.find("no session bus") != std::string::npos;
    });
    EXPECT_EQ(mentions, 1);
}

TEST(Reminders, AnAndroidStartFromANotificationIsNotHandled) {
    TempDir docs;
    HeadlessOptions o = release();
    o.device = "android";
    { HeadlessGame first(o, &docs.path()); }
    o.clock += 2 * kDay + 5;
    HeadlessGame g(o, &docs.path());
    g.wait(1000);
    EXPECT_FALSE(tracked(g.game(), "push_launchArgs"));
    EXPECT_FALSE(tracked(g.game(), "push_pushaction_regular"));
}

TEST(NotificationSchedule, SurvivesARestartAndReadsADamagedFileAsEmpty) {
    TempDir dir;
    const auto file = dir.path() / "notifications.json";
    long long now = 1000;
    auto clock = [&now] { return now; };
    {
        NotificationService s(file, clock);
        NotificationRequest r;
        r.alert = "hello";
        r.badge = 1;
        r.delaySeconds = 50;
        r.custom = {{"coins", 5}};
        auto ids = s.schedule({r, r});
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_NE(ids[0], ids[1]);
    }
    {
        NotificationService s(file, clock);
        ASSERT_EQ(s.scheduled().size(), 2u);
        EXPECT_EQ(s.scheduled()[0].request.custom, (nlohmann::json{{"coins", 5}}));
        std::vector<std::string> seen;
        s.onLocal = [&](const NotificationPayload& p) { seen.push_back(p.alert); };
        now = 1049;
        s.poll();
        EXPECT_TRUE(seen.empty()) << "due at 1050, not 1049";
        now = 1050;
        s.poll();  // both fall due; their events come from this poll's queue
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_TRUE(s.scheduled().empty());
        EXPECT_EQ(s.badgeNumber(), 1);
        s.cancelAll();
    }
    for (const char* damaged :
         {"", "{", "[1,2]", "{\"pending\": 7}",
          "{\"pending\": [{\"id\": \"x\"}, 5, {\"id\": 3, \"due\": 1e99}]}"}) {
        ASSERT_TRUE(writeFileAtomically(file, damaged));
        NotificationService s(file, clock);
        EXPECT_TRUE(s.scheduled().empty()) << damaged;
        EXPECT_FALSE(s.launchNotification().has_value()) << damaged;
    }
}

}  // namespace
}  // namespace kb
