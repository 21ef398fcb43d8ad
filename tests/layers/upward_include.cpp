// Built by the layer test: a toolkit file that includes a play screen must not compile.
#include "play/question_screen.h"
#include "toolkit/buttons.h"

int layerProbeUpward() {
    return 0;
}
