#pragma once

namespace kb {

struct Game;

// The launch image over everything, swallowing touches; fades after 100 ms over 500 ms.
void showLaunchSplash(Game& game);
// "TEST VERSION" in red at the top edge, for the whole run, not touchable.
void showTestLabel(Game& game);

}  // namespace kb
