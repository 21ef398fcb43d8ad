#pragma once

namespace kb {

struct Game;

// The frame-rate benchmark's busy screen: the real question screen of the first puzzle, opened
// through the main menu's play button, with a field of 60 twinkling sparks over the photos.
// The benchmark's warm-up frames let the slide finish before anything is measured.
void buildBenchScene(Game& game);

// The question screen of the first puzzle as the busy screen has it, without the sparks: the
// screen the still-screen benchmark leaves alone.
void openBenchQuestion(Game& game);

}  // namespace kb
