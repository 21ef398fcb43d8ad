/*
 * Fills the fixed settings tables from the build flavour, the device and the build settings, then
 * answers questions about stock and level bonuses. Later assignments read earlier ones, so the
 * order of the fill matters: the standard bonus, the carousel font and the rating link are each
 * derived from a field set before them. The stock is not part of the fill; each getter asks the
 * player store anew.
 */
#include "core/options.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "storage/db_keys.h"
#include "storage/player_store.h"

namespace kb {

namespace {

// Counters saturate in the store; the screens count in int.
int counterValue(std::int64_t v) {
    // Clamping comes before the cast, so a stored 3,000,000,000 shows as the largest int and a
    // negative count as 0 instead of wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

void fillEconomy(OptionsTables& o, bool isAndroid) {
    // The loop below appends, so without this a second fill would leave 120 entries and steps 61
    // to 120 would stop getting the standard bonus.
    o.levelBonuses.clear();
    // Odd steps pay one reveal and even steps one bomb: step 1 goes to index 0 as {1, 0, 0}, step
    // 2 to index 1 as {0, 1, 0}.
    for (int n = 1; n <= 60; ++n)
        o.levelBonuses.push_back(n % 2 == 1 ? LevelBonus{1, 0, 0} : LevelBonus{0, 1, 0});
    // Derived from the amount already in the table; with its default of 1 the standard bonus
    // becomes {0, 0, 1}, a single coin.
    o.standardCoinBonusAmount = o.winRoundCoinBonusAmount;
    o.levelBonusStandard = LevelBonus{0, 0, o.standardCoinBonusAmount};

    if (isAndroid)
        o.bonusActions = {"rate", "newsletter", "moreapps", "twitterfollow", "fblike"};
    else
        o.bonusActions = {"fbinvite", "facebook",        "newsletter",
                          "twitter",  "instagramfollow", "fblike"};

    // Values and colours cover more actions than either platform's list, sms and vungle among
    // them, so an action named only by an online list still finds local entries here.
    o.bonusActionsValues = {{"rate", 3},        {"facebook", 1},      {"fbinvite", 2},
                            {"twitter", 1},     {"moreapps", 1},      {"newsletter", 1},
                            {"fblike", 2},      {"twitterfollow", 2}, {"instagramfollow", 1},
                            {"downloadapp", 5}, {"sms", 1},           {"vungle", 1}};
    o.bonusActionsColors = {{"rate", Color::rgb(10, 225, 100)},
                            {"facebook", Color::rgb(150, 50, 240)},
                            {"fbinvite", Color::rgb(0, 140, 255)},
                            {"twitter", Color::rgb(80, 220, 220)},
                            {"moreapps", Color::rgb(80, 240, 50)},
                            {"newsletter", Color::rgb(250, 80, 0)},
                            {"fblike", Color::rgb(0, 140, 255)},
                            {"twitterfollow", Color::rgb(0, 190, 225)},
                            {"instagramfollow", Color::rgb(160, 80, 20)},
                            {"downloadapp", Color::rgb(250, 80, 0)},
                            {"sms", Color::rgb(10, 225, 100)},
                            {"vungle", Color::rgb(250, 80, 0)}};
    for (int i = 1; i <= 6; ++i) {
        std::string name = "url" + std::to_string(i);
        o.bonusActionsValues[name] = 3;
        o.bonusActionsColors[name] = Color::rgb(10, 225, 100);
    }
    // Thresholds rise by 10 up to rank 10, by 50 up to rank 16 and by 100 after that. Position 120
    // is still rank 10, because rank 11 starts at 150; positions below 10 have no rank here.
    o.rankLevels = {{1, 10},   {2, 20},   {3, 30},   {4, 40},   {5, 50},   {6, 60},   {7, 70},
                    {8, 80},   {9, 90},   {10, 100}, {11, 150}, {12, 200}, {13, 250}, {14, 300},
                    {15, 350}, {16, 400}, {17, 500}, {18, 600}, {19, 700}, {20, 800}};
}
}  // namespace

void fillOptions(Options& options, bool releaseBuild, const DeviceProfile& device,
                 const BuildSettings& s) {
    OptionsTables& o = options.startUpTables();
    o.releaseBuild = releaseBuild;
    fillEconomy(o, device.isAndroid);

    std::string app = device.isAndroid ? "q_appfont" : "Boogaloo-Regular";
    o.appFont = o.tileFont = o.photoByLineFont = o.headlineFont = o.textFont = app;
    o.moreAppsFont = device.isAndroid ? "q_moreappsfont" : "Bebas Neue";
    o.moreAppsHeadlineFont = device.isAndroid ? "q_moreappsfont2" : "Honey Script";
    // Reads appFont, so it has to stay after the assignment that sets it.
    o.carouselFont = device.isAndroid ? o.appFont : "Curse Casual JVE";

    if (!releaseBuild) o.testDb = true;
    o.doesSuspend = true;

    // Both hosts are joined directly to paths that begin with a slash, so the settings should end
    // without one.
    const std::string redirect = s.get("redirectHost");
    const std::string social = s.get("socialHost");
    const bool android = device.isAndroid;
    o.appUrliOS = redirect + "/mirrowix";
    o.appUrlAndroid = redirect + "/mirrowix-android";
    o.appUrl = android ? o.appUrlAndroid : o.appUrliOS;
    o.smsAppUrliOS = redirect + "/get-mirrowix";
    o.smsAppUrlAndroid = redirect + "/get-mirrowix-android";
    o.completedMoreAppsButtonLink =
        redirect + (android ? "/moreappsdone-android/mirrowix" : "/moreappsdone/mirrowix");
    o.moreAppsLink = redirect + "/more-apps/mirrowix";
    o.newsLetterLink = redirect + "/newsletter/mirrowix";
    o.fbLikeLink = redirect + "/fblike/mirrowix";
    o.twitterFollowLink = redirect + "/twitterfollow/mirrowix";
    o.instagramFollowLink = redirect + "/instagramfollow/mirrowix";
    o.tryNewAppLink = redirect + (android ? "/newapp-mirrowix-android" : "/newapp-mirrowix");
    o.pushUrl = redirect + (android ? "/push-mirrowix-android" : "/push-mirrowix");
    o.twitterUrl = redirect + s.get("twitterPath", "/mwx");
    o.fbUrl = social + "/g17";
    o.instagramUsername = "quorvel_apps";
    // Test builds use their own game code, so their remote configuration never mixes with the
    // players'.
    o.quorvelID = releaseBuild ? "g17" : s.get("testGameCode", "g99");
    o.appId = android ? s.get("appIdAndroid") : s.get("appIdIos");
    // The link copies appId as it is now; filling appId afterwards would leave the link without an
    // id.
    o.rateLink =
        android ? "market://details?id=" + o.appId
                : "itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?"
                  "type=Purple+Software&id=" +
                      o.appId;
    o.analyticsID = android ? s.get("analyticsIdAndroid") : s.get("analyticsIdIos");
    o.fbAppID = s.get("fbAppId");
    o.fbAppNameSpace = "mirrowix";
    o.fbPageId = s.get("fbPageId");
    o.pushAppId = s.get("pushAppId");
    o.vungleAppId = android ? s.get("vungleAppIdAndroid") : s.get("vungleAppIdIos");
    o.contentHost = s.get("contentHost");
    o.storyObjectHost = s.get("storyObjectHost");
    o.pushHost = s.get("pushHost");
    o.storeScrambleKey = s.get("storeScrambleKey", std::string(kDefaultScrambleKey));

    o.neededSuspensionTime = releaseBuild ? 10 : 0;
    // The operands are doubles because whole numbers would divide to 1 instead of about 1.183.
    o.regularIphoneScale = 568.0 / 480.0;
    // This is session state, not a fixed table, so filling the options again also puts the
    // player's category back to this one.
    options.currentCategory = "arcade";
}

int Options::coinsAmount() const {
    // Locking keeps the store alive for the length of the call; a store never set or already
    // destroyed reads as 0.
    auto store = stockStore_.lock();
    return store ? counterValue(store->getCoins()) : 0;
}

int Options::bombsAmount() const {
    auto store = stockStore_.lock();
    return store ? counterValue(store->getBombs()) : 0;
}

int Options::revealAmount() const {
    auto store = stockStore_.lock();
    return store ? counterValue(store->getReveals()) : 0;
}

LevelBonus levelBonusFor(const Options& options, int n) {
    const OptionsTables& o = options.tables();
    // Step 1 reads index 0 and step 60 index 59; 0, negatives and 61 upwards get the standard
    // bonus, as does every step while the table is still empty.
    if (n >= 1 && n <= static_cast<int>(o.levelBonuses.size()))
        return o.levelBonuses[static_cast<size_t>(n - 1)];
    return o.levelBonusStandard;
}

}  // namespace kb
