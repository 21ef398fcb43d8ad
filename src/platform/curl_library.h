#pragma once

// libcurl, loaded when the HTTP client's transfer thread takes its first request rather than
// linked into the executable: its thirty-odd dependent shared objects (TLS, Kerberos, LDAP,
// SSH…) would otherwise sit in the process's symbol scope from the start and slow down every
// symbol lookup while the graphics driver loads, and a player who never goes online never
// needs them. Only the functions the client uses are looked up.

#include <curl/curl.h>

#include <string>

namespace kb {

struct CurlLibrary {
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;

    // Opens `file` (e.g. "libcurl.so.4") and finds every function. False, with the reason in
    // `why`, when the library or one of its functions is missing. The library stays loaded to
    // the end of the process: OpenSSL's exit handlers and curl's resolver threads may still
    // point into it.
    bool load(const std::string& file, std::string& why);
};

}  // namespace kb
