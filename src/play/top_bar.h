#pragma once

// The bar across the top of every screen: logo, back / trophy / close / shop buttons, and the
// rank bar that hangs below it while a puzzle is on screen (it draws play/rank_rules.h's values),
// and the overlay protocol every menu follows.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/options.h"
#include "engine/node.h"
#include "play/rank_rules.h"

namespace kb {

struct Game;
class RankBar;

// The top bar group. Created by createTopBar and held by the top layer; everyone else keeps
// the weak handle game.mg.bar and reaches it through topBar(game).
class TopBar : public Node {
  public:
    explicit TopBar(Game& game);

    // The main menu: trophy shown, back icon and rank bar hidden; a quiz: the opposite. While an
    // overlay holds the close button the left button stays the close button.
    void setMode(SlideType mode);
    SlideType currentMode() const { return currentMode_; }
    // The close button replaces the left button (with a pop); hiding brings back the button
    // of the current mode.
    void showCloseButton();
    void hideCloseButton();
    // Recomputes the rank values and animates captions and meter to them (with a sparkle).
    void updateRankBar();
    void showRankBar();
    void hideRankBar();
    // Recomputes the values without animation (and keeps them as the bar's current values).
    const RankValues& getRankValues();
    const RankValues& rankValues() const { return values_; }
    // Rebuilds the logo for the current language (English logo when that one is missing).
    void createLogo();

    RankBar* rankBar() const { return rankBar_.get(); }

    // Releases one of the bar's buttons ("back", "trophy", "close", "shop") as a touch would:
    // button sound and action. False (and nothing happens) while that button is hidden.
    bool pressButton(const std::string& which);

  private:
    friend NodePtr createTopBar(Game& game);
    void build();
    NodeRef makeButton(const std::string& which, const std::string& image, double w, double h,
                       double x, std::function<void()> onRelease, bool tintWhilePressed);

    Game& game_;
    SlideType currentMode_ = SlideType::mainMenu;
    bool closeShown_ = false;
    RankValues values_;
    NodeRef logo_, backButton_, trophyButton_, closeButton_, shopButton_;
    std::shared_ptr<RankBar> rankBar_;
    std::map<std::string, std::pair<NodeRef, std::function<void()>>> buttons_;
};

// Builds a new top bar (not yet inserted into a layer) in the main-menu mode, and registers its
// logo builder under "logo" in the language-change registry.
NodePtr createTopBar(Game& game);

// The bar on screen, or nullptr when there is none.
TopBar* topBar(Game& game);

// Shortcuts on the bar on screen; each does nothing when there is no bar.
void setMode(Game& game, SlideType mode);
void showCloseButton(Game& game);
void hideCloseButton(Game& game);
void updateRankBar(Game& game);
void showRankBar(Game& game);
void hideRankBar(Game& game);

// An overlay that the bar's close button can close: the settings menu and the friends'
// scores (held in sg as game.sgInfo), and the hints menu (held in pg).
class Overlay : public Node {
  public:
    Overlay() : Node(Kind::Group) {}
    // Removes the overlay, clears its flag and reference and hides the bar's close button.
    // Set by the overlay's builder; capture handles, never the overlay itself.
    std::function<void()> close;
};

// True while an overlay is open (options.infoShown or options.coinsAlertShown): nothing else
// may open then.
bool overlayOpen(Game& game);
// Claims the overlay slot for a settings-like overlay: sets options.infoShown and sgInfo and
// shows the close button. Returns false (and does nothing) while another overlay is open.
bool openInfoOverlay(Game& game, const std::shared_ptr<Overlay>& overlay);
// The same for the hints menu: sets options.coinsAlertShown and remembers it as the coins
// alert. Returns false while another overlay is open.
bool openCoinsAlertOverlay(Game& game, const std::shared_ptr<Overlay>& overlay);
// Frees the slots set above (for the overlays' close functions) and hides the close button.
void releaseInfoOverlay(Game& game);
void releaseCoinsAlertOverlay(Game& game);
// The open hints menu, if any.
std::shared_ptr<Overlay> coinsAlert(Game& game);
// What the bar's close button does: closes the open hints menu and the open overlay.
void closeOpenOverlays(Game& game);

}  // namespace kb
