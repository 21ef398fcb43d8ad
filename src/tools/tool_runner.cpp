#include "tools/tool_runner.h"

#include <iostream>

#include "frame/game.h"

namespace kb {

int runContentTool(Game&, const std::vector<std::string>& args) {
    std::cerr << "unknown tool '" << (args.empty() ? "" : args[0]) << "'\n";
    return 2;
}

}  // namespace kb
