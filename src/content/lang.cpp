#include "content/lang.h"

namespace kb {

std::string Lang::get(const std::string& key) const {
    for (const std::string& code : {current, std::string("en")}) {
        auto t = tables.find(code);
        if (t == tables.end()) continue;
        auto it = t->second.find(key);
        if (it != t->second.end()) return it->second;
    }
    return key;
}

}  // namespace kb
