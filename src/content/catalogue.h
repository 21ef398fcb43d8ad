#pragma once

#include <map>
#include <string>
#include <vector>

namespace kb {

// The puzzle catalogue: category lists, records per language and photo credits.
// (Filled in by the catalogue module; this is the frame's view of it.)
class Catalogue {
  public:
    std::map<std::string, std::vector<std::string>> contentMaster;
};

}  // namespace kb
