#pragma once

#include <map>
#include <string>

namespace kb {

// The interface texts of every language and the lookup of the current one.
// (Filled in by the texts module; this is the frame's view of it.)
class Lang {
  public:
    std::map<std::string, std::map<std::string, std::string>> tables;
};

}  // namespace kb
