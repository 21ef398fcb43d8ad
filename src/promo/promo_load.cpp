#include "promo/promo_load.h"

#include <memory>

#include "core/game.h"
#include "promo/rating_prompt.h"

namespace kb {

void loadRatingPrompt(Game& game) {
    auto prompt = std::make_shared<RatingPrompt>(game);
    game.features.offerRating = [prompt](Game&, int every) { prompt->offerRating(every); };
    game.features.rateTheApp = [](Game& g, const std::string& source) { rateTheApp(g, source); };
}

}  // namespace kb
