#pragma once

// The rank bar that hangs below the top bar while a puzzle is on screen: rank name, meter
// with the position within the rank, puzzle number, and the status box behind the meter.

#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/scheduler.h"

namespace kb {

struct Game;
struct RankValues;

class RankBar : public Node {
  public:
    // Where the plate's top edge sits: tucked behind the bar plate, or hanging below it.
    static constexpr double kHiddenTop = 80 - 44 - 10;
    static constexpr double kShownTop = 80 - 18;

    explicit RankBar(Game& game);

    // Builds the plate, meter, captions and touch area from `v`, meter fill set at once.
    void build(const RankValues& v);
    // Recomputed values arrive: captions rebuilt one after the other, meter animated, sparkle.
    void update(const RankValues& v);
    void show();
    void hide();

    // Animates the meter fill to `percent` (0..100); below 1 the fill and caps fade out.
    void scaleBar(int percent);

    // Opens the status box (ignored while one is shown) or closes the one that is shown.
    void toggleStatusBox();
    void showStatusBox();
    void hideStatusBox(double fadeMs);
    bool statusIsShown() const { return statusBox_.lock() != nullptr; }

  private:
    void buildRankName();
    void buildLevelCaption();
    void buildObjectNo();
    // Shows `text` with its edge at `edgeX` (align 0: left edge, 0.5: centre, 1: right edge),
    // replacing what `slot` held, and pops it in.
    void placeCaption(NodeRef& slot, const std::shared_ptr<TextNode>& text, double edgeX, double y,
                      double align);

    Game& game_;
    std::shared_ptr<RankValues> values_;
    NodeRef fill_, leftCap_, rightCap_, rankName_, levelCaption_, objectNo_, statusBox_;
    TweenId slideY_ = 0, slideAlpha_ = 0;
    TimerId statusTimer_ = 0;
};

}  // namespace kb
