#pragma once

// Fitting groups of the play screens (text pairs, wrapped texts) into boxes by their drawn
// bounds; the shared scaling helpers measure single objects only.

#include <optional>

#include "engine/node.h"

namespace kb {

// Shrinks `group` uniformly so its drawn width is at most `maxWidth`; a narrower group or a
// null one is left alone.
void fitGroupWidth(Node* group, double maxWidth);

// Squeezes each dimension of `group` on its own to at most maxWidth × maxHeight (a limit not
// given is not applied).
void fitGroupToBox(Node* group, std::optional<double> maxWidth,
                   std::optional<double> maxHeight = std::nullopt);

}  // namespace kb
