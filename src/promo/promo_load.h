#pragma once

// Start-up loading of the server-driven features of this layer: each fills its hook in
// Game::features, through which start-up, resume and the screens of lower layers reach it.

namespace kb {

struct Game;

// The rating prompt: fills offerRating and rateTheApp. The prompt's open flag lives for the run.
void loadRatingPrompt(Game& game);

}  // namespace kb
