// Read (never built) by the layer test: a toolkit file that reaches a play header by a relative path.
#include "../play/solve_rules.h"
