#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kb {

struct Game;
class Runtime;

// A game context on `rt` with empty texts and catalogue and the screen hooks filled in, ready
// for startGame (or for a test that builds one screen).
std::unique_ptr<Game> createGame(Runtime& rt);

// Runs the whole start-up sequence, from the background to the test-build label. Returns false,
// having stopped before any screen is built, when the game's own content cannot be loaded (a
// damaged or missing catalogue or language file); `error`, when given, receives a sentence for
// the player naming the file. The player's store is left as it was.
//
// Windowed, the launch image is presented as soon as the layers exist, so the player sees the
// game while the rest of the start-up runs under it. `trace`, when given, is told each step's
// name as it ends ("launch-image" once that first frame is on screen).
using StartupTrace = std::function<void(const char* step)>;
bool startGame(Game& game, std::string* error = nullptr, const StartupTrace& trace = {});

// What a content tool needs and nothing more: the device profile, the interface texts, the
// settings table and the catalogue. No layer, store, settings file, reminder, remote document
// or social session is touched, so a tool leaves no file behind but its report. False (with a
// sentence in `error`) when the game's own content cannot be loaded.
bool startTools(Game& game, std::string* error = nullptr);

// The application's system events: "applicationSuspend", "applicationResume", and anything
// else (which only clears the icon badge).
void onSystemEvent(Game& game, const std::string& type);

}  // namespace kb
