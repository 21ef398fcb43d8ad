// Built by the layer test: a toolkit file may include the layers below it.
#include "content/lang.h"
#include "core/game.h"
#include "engine/node.h"
#include "toolkit/buttons.h"

int layerProbeDownward() {
    return 0;
}
