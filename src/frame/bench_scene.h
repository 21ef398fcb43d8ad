#pragma once

namespace kb {

struct Game;

// A fixed busy screen of the game's kind for the frame-rate benchmark: background, two
// rotated photos in frames, 11 tiles and 14 keys with letters, 60 moving translucent
// sparkles and three labels. Animated by the frame clock, so every frame differs.
void buildBenchScene(Game& game);

}  // namespace kb
