#include "frame/app_main.h"

namespace kb {

int runApp(int, char**, bool) { return 0; }

}  // namespace kb
