#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/device_profile.h"
#include "engine/geometry.h"

namespace kb {

class PlayerStore;

struct HintStartValues {
    int reveal = 3;
    int bomb = 2;
};

// Which view is current: the main menu or a category being played.
enum class SlideType { mainMenu, quiz };

// What one level step pays.
struct LevelBonus {
    int reveals = 0;
    int bombs = 0;
    int coins = 0;
};

// The fixed part of the settings table: build flavour, economy tables, fonts, links and
// accounts, and the suspension and scaling constants. Start-up fills it (the level ends once
// the catalogue is loaded); afterwards the game only reads it, through Options::tables().
struct OptionsTables {
    // Build flavour (always set first).
    bool releaseBuild = true;
    bool testDb = false;

    // Stock and hints.
    int standardCoins = 100;
    HintStartValues hintStartValues;
    std::vector<std::string> hintTypes{"reveal", "bomb"};
    int hintRevealCost = 1;
    int hintBombCost = 1;
    int bombRemoveAmount = 3;
    int letterKeyboardAmount = 14;
    std::vector<std::string> categories{"arcade"};

    // Levels and level bonuses.
    int levelBonusSteps = 15;
    std::vector<LevelBonus> levelBonuses;  // 60 entries
    int winRoundCoinBonusAmount = 1;
    int standardCoinBonusAmount = 1;
    LevelBonus levelBonusStandard;
    std::map<std::string, std::vector<int>> levels;  // level-end positions per category

    // Share rewards.
    int fbShareRankBonusCoinsAmount = 1;
    int fbShareLevelCoinsAmount = 1;
    int fbShareLevelButtonShowAmount = 1;
    bool usesReveals = true;
    bool forceCoinBonus = false;
    int friendsNeededToInvite = 10;

    // Bonus actions.
    std::vector<std::string> bonusActions;
    std::map<std::string, int> bonusActionsValues;
    std::map<std::string, Color> bonusActionsColors;

    // Ranks: rank number → the position from which it holds (1..20).
    std::map<int, int> rankLevels;

    // Fonts.
    std::string appFont, tileFont, photoByLineFont, headlineFont, textFont;
    std::string moreAppsFont, moreAppsHeadlineFont, carouselFont;

    // Links and accounts.
    std::string appUrl, appUrliOS, appUrlAndroid, smsAppUrliOS, smsAppUrlAndroid;
    std::string completedMoreAppsButtonLink, moreAppsLink;
    std::string newsLetterLink, fbLikeLink, twitterFollowLink, instagramFollowLink;
    std::string tryNewAppLink, pushUrl, twitterUrl, fbUrl;
    std::string instagramUsername = "quorvel_apps";
    std::string quorvelID = "g17";
    std::string appId, rateLink, analyticsID;
    std::string fbAppID, fbAppNameSpace = "mirrowix", fbPageId;
    std::string pushAppId, vungleAppId;
    std::string contentHost, storyObjectHost, pushHost;
    std::string storeScrambleKey;

    // Suspension handling and the top bar's scale on screens that are not tall.
    long long neededSuspensionTime = 10;
    bool doesSuspend = true;
    double regularIphoneScale = 568.0 / 480.0;
};

// The part of the settings table that changes as the game runs.
struct SessionState {
    // Frame state.
    SlideType currentSlideType = SlideType::mainMenu;
    std::string currentCategory = "arcade";
    long long suspendedTime = 0;
    bool hasSuspendedTime = false;
    long long resumeTime = 0;
    long long wasSuspendedTime = 0;
    bool pushItWasSuspended = false;
    // The link of the notification payload handled last; nothing when it had none.
    std::optional<std::string> theCurrentPushUrl;
    // The handles of the scheduled reminders, in schedule order.
    std::vector<long long> scheduledNotifications;

    // Overlay and sound state shared by the screens.
    bool infoShown = false;
    bool coinsAlertShown = false;
    bool soundStatus = true;
    // The player's reduced-motion choice: slides fade, pops and waves highlight, sparks stay
    // away; every duration is kept so the rules' timings do not move.
    bool reducedMotion = false;
    std::function<void()> nextQuestion;
};

// The game's settings table: the session state as fields, the fixed tables read-only through
// tables(), and the stock read from the player store.
struct Options : SessionState {
    // The fixed tables.
    const OptionsTables& tables() const { return tables_; }
    // The fixed tables for start-up to fill (and for test fixtures standing in for it); nothing
    // else writes them.
    OptionsTables& startUpTables() { return tables_; }

    // The stock, read from the player store at every call, so it can never drift from what is
    // stored; 0 while no store is open.
    int coinsAmount() const;
    int bombsAmount() const;
    int revealAmount() const;
    // The store the stock is read from, set once it is open.
    void readStockFrom(std::weak_ptr<const PlayerStore> store) { stockStore_ = std::move(store); }

  private:
    OptionsTables tables_;
    std::weak_ptr<const PlayerStore> stockStore_;
};

// Fills the fixed tables of `o` in the start-up order: flavour, economy tables, fonts, test
// store, suspension handling, links and accounts, suspension threshold; and sets the current
// category.
void fillOptions(Options& o, bool releaseBuild, const DeviceProfile& device,
                 const BuildSettings& settings);

// The bonus of the n-th level step (1-based): the table entry for 1..60, else the standard one.
LevelBonus levelBonusFor(const Options& o, int n);

}  // namespace kb
