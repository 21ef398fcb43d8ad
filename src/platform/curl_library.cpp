#include "platform/curl_library.h"

#include <mutex>

#include "platform/shared_library.h"

namespace kb {

bool CurlLibrary::load(const std::string& file, std::string& why) {
    // Local scope: curl's dependencies never join the symbols the rest of the game resolves
    // against.
    SharedLibrary lib(file);
    auto bind = [&lib](auto& fn, const char* name) { lib.bind(fn, name); };
    bind(easyInit, "curl_easy_init");
    bind(easySetopt, "curl_easy_setopt");
    bind(easyGetinfo, "curl_easy_getinfo");
    bind(easyCleanup, "curl_easy_cleanup");
    bind(easyStrerror, "curl_easy_strerror");
    bind(slistAppend, "curl_slist_append");
    bind(slistFreeAll, "curl_slist_free_all");
    bind(multiInit, "curl_multi_init");
    bind(multiAddHandle, "curl_multi_add_handle");
    bind(multiRemoveHandle, "curl_multi_remove_handle");
    bind(multiPerform, "curl_multi_perform");
    bind(multiInfoRead, "curl_multi_info_read");
    bind(multiPoll, "curl_multi_poll");
    bind(multiWakeup, "curl_multi_wakeup");
    bind(multiCleanup, "curl_multi_cleanup");
    decltype(&curl_global_init) globalInit = nullptr;
    bind(globalInit, "curl_global_init");
    if (!lib.complete()) {
        why = lib.error();
        return false;
    }
    // Once for the process, whichever client's thread gets here first; never undone, as the
    // library is never unloaded.
    static std::once_flag initialised;
    static CURLcode initResult = CURLE_OK;
    std::call_once(initialised, [&] { initResult = globalInit(CURL_GLOBAL_DEFAULT); });
    if (initResult != CURLE_OK) {
        why = file + " did not initialise";
        return false;
    }
    return true;
}

}  // namespace kb
