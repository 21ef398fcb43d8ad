#include "menus/bonus_actions.h"

#include "content/lang.h"
#include "core/game.h"
#include "core/seams.h"
#include "menus/video_request.h"
#include "platform/log.h"
#include "play/hints.h"
#include "social/sharing.h"
#include "storage/db_keys.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"
#include "toolkit/sound.h"

namespace kb {

namespace {
constexpr double kGrantDelayMs = 1000;
constexpr double kDoneAlpha = 0.4;

// The one place the store key is built, so the check for a known flag, the done test and the
// unlock agree: "rate" gives "bonus_rate".
std::string flagOf(const std::string& action) {
    return "bonus_" + action;
}
}  // namespace

void BonusButton::deactivate(bool releaseBuild) {
    deactivated = true;
    alpha = kDoneAlpha;
    // Outside a release build the dimmed button still takes presses, and grant pays again there.
    if (releaseBuild) ignoresTouches = true;
}

BonusActions::BonusActions(Game& game) : game_(game) {}
BonusActions::~BonusActions() = default;

// Asked afresh at each call, so a configuration that arrives later counts from the next call on.
std::optional<OnlineBonus> BonusActions::online() const {
    if (!game_.features.onlineBonus) return std::nullopt;
    return game_.features.onlineBonus(game_);
}

std::vector<std::string> BonusActions::offeredActions() const {
    std::vector<std::string> offered;
    for (const std::string& action :
         effectiveBonusActions(online(), game_.options, game_.language)) {
        if (!dbid(flagOf(action))) {
            // Without a flag it could never be marked done and would pay on every press.
            game_.print("hints menu: bonus action '" + action + "' has no done flag; left out");
            continue;
        }
        offered.push_back(action);
    }
    return offered;
}

bool BonusActions::done(const std::string& action) const {
    // Without a store no action counts as done.
    return game_.db && game_.db->isUnlocked(flagOf(action));
}

// Looks only at the local list, not at actions offered online, and an empty list gives true.
bool BonusActions::allLocalDone() const {
    for (const std::string& action : game_.options.tables().bonusActions)
        if (!done(action)) return false;
    return true;
}

int BonusActions::amount(const std::string& action) const {
    if (auto o = online()) {
        auto it = o->valuesReveals.find(action);
        // A listed online value wins even when it is 0. With 3 online and 2 locally the result is
        // 3; if the online table lacks the action it is 2; if both lack it, 1.
        if (it != o->valuesReveals.end()) return it->second;
    }
    const auto& local = game_.options.tables().bonusActionsValues;
    auto it = local.find(action);
    return it != local.end() ? it->second : 1;
}

std::optional<Color> BonusActions::color(const std::string& action) const {
    if (auto o = online()) {
        auto it = o->colors.find(action);
        if (it != o->colors.end()) return it->second;
    }
    const auto& local = game_.options.tables().bonusActionsColors;
    auto it = local.find(action);
    if (it != local.end()) return it->second;
    return std::nullopt;
}

std::string BonusActions::label(const std::string& action) const {
    std::optional<std::string> text;
    if (auto o = online()) text = onlineBonusText(o->texts, action, game_.language);
    if (!text) text = game_.lang->get("bonus_hint_headline_" + action);
    // The placeholders are filled after the text is chosen, so online texts may use them too.
    if (action == "twitter")
        return fillPlaceholders(*text, {{"XTITLEX", game_.lang->get("title")}});
    if (action == "fbinvite")
        return fillPlaceholders(*text,
                                {{"XAMOUNTX", game_.options.tables().friendsNeededToInvite}});
    return *text;
}

// Binds the action and button for a later payment. If this object is gone when the answer comes,
// the call does nothing.
std::function<void()> BonusActions::grantLater(const std::string& action, NodeRef button) {
    std::weak_ptr<BonusActions> self = weak_from_this();
    return [self, action, button] {
        if (auto b = self.lock()) b->grant(action, button);
    };
}

void BonusActions::getBonusHints(std::string action, const std::string& source, NodeRef button) {
    Game& game = game_;
    if (action.empty()) action = "facebook";
    // An answer still on its way: a second press must not start (and later pay) it twice.
    if (inFlight(action)) {
        game.print("bonus action '" + action + "' is still running");
        return;
    }
    game.print("bonus action '" + action + "' from " + source);
    const auto& t = game.options.tables();
    std::weak_ptr<BonusActions> self = weak_from_this();
    auto settle = [self, action] {
        if (auto b = self.lock()) b->inFlight_.erase(action);
    };
    const std::string link = t.fbUrl + "/" + game.language;

    if (action == "facebook") {
        inFlight_.insert(action);
        FbPostMessage post;
        post.id = "bonuscoinsstatus";
        post.message = replaceMessage(game, game.lang->get("fb_between_share_fbcaption"));
        post.linkURL = link;
        post.showUI = false;
        auto pay = grantLater(action, button);
        fbPostMessage(game, post, [settle, pay](bool success) {
            settle();
            // A failed post leaves the button pressable; the gateway told the player why.
            if (success) pay();
        });
    } else if (action == "fbinvite") {
        if (!game.fbHelper) {
            game.print("bonus action 'fbinvite': no social gateway in this run");
        } else {
            inFlight_.insert(action);
            auto pay = grantLater(action, button);
            auto paid = std::make_shared<bool>(false);
            game.fbHelper->openFeedDialog(replaceMessage(game, game.lang->get("fb_invitemessage")),
                                          link, "bonuscoins",
                                          [settle, pay, paid](const FbResult& r) {
                                              settle();
                                              // Only the dialog's first successful outcome pays.
                                              if (!r.success || *paid) return;
                                              *paid = true;
                                              pay();
                                          });
        }
    } else if (action == "twitter") {
        postToTwitter(game, replaceMessage(game, game.lang->get("share_twitter")), "", std::nullopt,
                      grantLater(action, button));
    } else if (action == "sms") {
        if (postSMS(game, replaceMessage(game, game.lang->get("share_sms_twolinks"))))
            grant(action, button);
    } else if (action == "vungle") {
        inFlight_.insert(action);
        video_ = std::make_shared<VideoRequest>(game, grantLater(action, button), [self, action] {
            auto b = self.lock();
            if (!b) return;
            b->inFlight_.erase(action);
            b->video_.reset();
        });
        // Held while it starts: a request over at once lets go of video_ inside start().
        auto request = video_;
        request->start();
    } else {
        // A link the document gave but the scheme filter refused opens nothing and pays
        // nothing: falling back to another link would pay for a tap that led nowhere the maker
        // meant.
        if (linkRefused(action)) {
            logLine("bonus action '" + action +
                    "': its link is not an http or https address; nothing is opened or paid");
            return;
        }
        // The rest pay first, so a link that will not open still pays.
        grant(action, button);
        openLink(action);
    }
    trackEvent(game, action, "bonushints");
}

bool BonusActions::linkRefused(const std::string& action) const {
    // The actions with links of the game's own never read the document's links.
    static const std::set<std::string> ownLinks = {"rate",           "downloadapp",   "moreapps",
                                                   "newsletter",     "twitterfollow", "fblike",
                                                   "instagramfollow"};
    if (ownLinks.count(action)) return false;
    const auto o = online();
    return o && onlineBonusLinkRefused(*o, action, game_.language);
}

void BonusActions::openLink(const std::string& action) {
    Game& game = game_;
    const auto& t = game.options.tables();
    // A missing opener or a refused address only leaves a debug line; the caller has already paid
    // by then.
    auto open = [&game](const std::string& url) {
        if (!game.services.urls || !game.services.urls->openURL(url))
            game.print("bonus action: cannot open " + url);
    };
    if (action == "rate") {
        if (game.features.rateTheApp)
            game.features.rateTheApp(game, "hintmenu");
        else
            open(t.rateLink);
    } else if (action == "downloadapp") {
        open(t.tryNewAppLink);
    } else if (action == "moreapps") {
        open(t.moreAppsLink);
    } else if (action == "newsletter") {
        open(t.newsLetterLink);
    } else if (action == "twitterfollow") {
        open(t.twitterFollowLink);
    } else if (action == "fblike") {
        openAppLinkOrWeb(facebookProfileAppLink(t.fbPageId), t.fbLikeLink);
    } else if (action == "instagramfollow") {
        openAppLinkOrWeb("instagram://user?username=" + t.instagramUsername, t.instagramFollowLink);
    } else {
        // Any other name takes its link from the online configuration, and falls back to
        // tryNewAppLink when there is none.
        std::optional<std::string> link;
        if (auto o = online()) link = onlineBonusText(o->links, action, game.language);
        open(link.value_or(t.tryNewAppLink));
    }
}

// The web link is tried when the app link is empty or openURL refuses it, so at most one of the
// two opens.
void BonusActions::openAppLinkOrWeb(const std::string& appLink, const std::string& webLink) {
    Game& game = game_;
    if (!game.services.urls) return;
    // An id the app link cannot carry gives no app link: straight to the web.
    if (!appLink.empty() && game.services.urls->openURL(appLink)) return;
    if (!game.services.urls->openURL(webLink)) game.print("bonus action: cannot open " + webLink);
}

void BonusActions::grant(const std::string& action, NodeRef button) {
    Game& game = game_;
    // Other builds skip the check below, so an action can be paid repeatedly while testing.
    const bool release = game.options.tables().releaseBuild;
    // A release build pays each action once, however many answers arrive.
    if (release && done(action)) return;
    if (game.features.clearBonusActionsAvailable) game.features.clearBonusActionsAvailable(game);
    // The holder is null when there is no hint row to update. The circle is held weakly and may be
    // gone already, hence the lock before removing it.
    if (HintRow* row = hintButtonHolder(game)) {
        if (auto circle = row->pingCircle.lock()) circle->removeSelf();
        row->pingCircle.reset();
    }
    trackEvent(game, action, "bonushints_unlocked");
    // Set now and not with the delayed reveals, so a second answer within that second already
    // finds the action done in a release build.
    if (game.db) game.db->unlock(flagOf(action));

    // Fixed at the moment of granting: a configuration that changes during the delay does not
    // alter the reward.
    const int reveals = amount(action);
    // The timer takes the game and not this object, so it still pays if the bonus actions are
    // destroyed first.
    Game* g = &game;
    // On the stage root, which is never removed: the reward arrives even when the menu (or the
    // question screen) is gone by then.
    game.stage().root().after(kGrantDelayMs, [g, reveals] {
        playFX(*g, "ka_ching");
        // Changed before the button is refreshed, so updateValue runs with the new stock in place.
        if (g->db) g->db->changeReveals(reveals);
        // The question screen may have been left or rebuilt since the press.
        if (HintRow* row = hintButtonHolder(*g)) {
            // The row may have no "reveal" button, or an empty entry for it; the reveals are paid
            // either way.
            auto it = row->hintButtons.find("reveal");
            if (it != row->hintButtons.end() && it->second) it->second->updateValue();
        }
    });
    // The menu may have closed while the action ran: touch the button only if it still exists.
    if (auto b = std::dynamic_pointer_cast<BonusButton>(button.lock()); b && !b->isRemoved())
        b->deactivate(release);
}

}  // namespace kb
