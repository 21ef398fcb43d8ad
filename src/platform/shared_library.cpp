/*
 * Wraps dlopen and dlsym and keeps the first failure as text.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace kb {

SharedLibrary::SharedLibrary(const std::string& file) : file_(file) {
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        error_ = file + " cannot be loaded: " + (reason ? reason : "unknown reason");
    }
}

void* SharedLibrary::find(const char* name) {
    // After a failed open, error_ already holds the load reason, so null is enough.
    if (!handle_) return nullptr;
    void* fn = dlsym(handle_, name);
    if (!fn && error_.empty()) error_ = file_ + " lacks " + name;
    return fn;
}

}  // namespace kb
