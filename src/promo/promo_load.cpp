/*
 * Fills the hooks in Game::features with callbacks that own the feature objects. For both
 * promotion features a hook call runs the cycle's check, and the cycle passes a new document or a
 * repeat turn back through the handlers set here.
 */
#include "promo/promo_load.h"

#include <memory>

#include "core/game.h"
#include "promo/alert_promotions.h"
#include "promo/promotions.h"
#include "promo/rating_prompt.h"
#include "promo/remote_config.h"

namespace kb {

namespace {

// The cycle of `instance` handing its turns to `feature`; the hook owns both, the cycle holds
// the feature weakly.
template <typename Feature>
std::shared_ptr<RemoteConfigCycle> cycleFor(Game& game, const RemoteInstance& instance,
                                            const std::shared_ptr<Feature>& feature) {
    std::weak_ptr<Feature> weak = feature;
    RemoteHandlers handlers;
    handlers.onNewDocument = [weak](const nlohmann::json& doc) {
        // Once the feature is gone this answers false and the document is not looked at.
        auto f = weak.lock();
        return f && f->onNewDocument(doc);
    };
    handlers.onRepeatCheck = [weak] {
        if (auto f = weak.lock()) f->repeatCheck();
    };
    return RemoteConfigCycle::create(game, instance, std::move(handlers));
}

}  // namespace

void loadRatingPrompt(Game& game) {
    auto prompt = std::make_shared<RatingPrompt>(game);
    game.features.offerRating = [prompt](Game&, int every) { prompt->offerRating(every); };
    game.features.rateTheApp = [](Game& g, const std::string& source) { rateTheApp(g, source); };
}

void loadPromotions(Game& game) {
    auto promotions = std::make_shared<Promotions>(game);
    auto cycle = cycleFor(game, promotionsRemote(), promotions);
    // The capture of promotions looks idle but must stay: the cycle's handlers hold it weakly and
    // would do nothing without this owner.
    game.features.displayPromo = [promotions, cycle](Game&) { cycle->check(); };
}

void loadAlertPromotions(Game& game) {
    auto alerts = std::make_shared<AlertPromotions>(game);
    auto cycle = cycleFor(game, alertPromotionsRemote(), alerts);
    game.features.showPromoAlert = [alerts, cycle](Game&) { cycle->check(); };
}

}  // namespace kb
