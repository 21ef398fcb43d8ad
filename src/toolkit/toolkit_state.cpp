#include "toolkit/toolkit_state.h"

#include "frame/game.h"

namespace kb {

ToolkitState& toolkitState(Game& game) {
    Node& root = game.stage().root();
    for (const auto& c : root.children())
        if (auto* s = dynamic_cast<ToolkitState*>(c.get())) return *s;
    auto state = std::make_shared<ToolkitState>(game.rt.audio());
    state->name = "toolkitstate";
    state->isVisible = false;
    // At the bottom, below the background: it draws nothing and never takes a touch.
    root.insert(0, state);
    return *state;
}

}  // namespace kb
