#pragma once

// Start-up loading of the server-driven features of this layer: each fills its hook in
// Game::features, through which start-up, resume and the screens of lower layers reach it.

namespace kb {

struct Game;

// The rating prompt: fills offerRating and rateTheApp. The prompt's open flag lives for the run.
void loadRatingPrompt(Game& game);
// Promotions on the remote configuration cycle: fills displayPromo, one check per call.
void loadPromotions(Game& game);
// Alert promotions on the remote configuration cycle: fills showPromoAlert.
void loadAlertPromotions(Game& game);

}  // namespace kb
