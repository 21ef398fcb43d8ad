#pragma once

#include "engine/node.h"
#include "toolkit/sound.h"

namespace kb {

struct Game;

// What the toolkit keeps for the whole run: the loaded sound effects. It lives in an invisible,
// untouchable node at the bottom of the stage, so it shares the game's lifetime without a global.
class ToolkitState : public Node {
  public:
    explicit ToolkitState(Audio& audio) : Node(Kind::Group), sounds(audio) {}
    SoundBank sounds;
};

// The game's toolkit state, created on first use. Never null while the stage exists.
ToolkitState& toolkitState(Game& game);

}  // namespace kb
