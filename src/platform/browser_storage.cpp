#include "platform/browser_storage.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace kb {

void persistDocuments() {
#ifdef __EMSCRIPTEN__
    // The page defines the copy (web/pre.js); a page without it simply keeps nothing.
    EM_ASM({
        if (Module["kellabyPersist"]) Module["kellabyPersist"]();
    });
#endif
}

}  // namespace kb
