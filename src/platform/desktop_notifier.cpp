// The desktop side of local notifications: the freedesktop notification service through
// libnotify, loaded when first needed, so the game neither needs the library to build nor to
// run. Without the library, a session bus or a notification server nothing is shown.

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/log.h"
#include "platform/notifications.h"

namespace kb {

namespace {

struct LibNotify {
    using Init = int (*)(const char*);
    using New = void* (*)(const char*, const char*, const char*);
    using Show = int (*)(void*, void**);
    using Unref = void (*)(void*);

    std::mutex mutex;  // libnotify is used from one thread at a time
    bool tried = false;
    bool ready = false;
    Init init = nullptr;
    New create = nullptr;
    Show show = nullptr;
    Unref unref = nullptr;

    bool load(const std::string& appName) {
        if (tried) return ready;
        tried = true;
        // Without a session bus, asking for one could start a bus daemon: show nothing.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) return false;
        void* lib = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        init = reinterpret_cast<Init>(dlsym(lib, "notify_init"));
        create = reinterpret_cast<New>(dlsym(lib, "notify_notification_new"));
        show = reinterpret_cast<Show>(dlsym(lib, "notify_notification_show"));
        unref = reinterpret_cast<Unref>(dlsym(lib, "g_object_unref"));
        ready = init && create && show && unref && init(appName.c_str());
        return ready;
    }
};

}  // namespace

NotificationService::Presenter createDesktopNotificationPresenter(std::string appName) {
#ifdef __EMSCRIPTEN__
    // The page has no desktop notification service (nor threads to wait on one).
    (void)appName;
    return {};
#else
    auto lib = std::make_shared<LibNotify>();
    auto told = std::make_shared<bool>(false);
    return [lib, appName, told](const ScheduledNotification& n) {
        // Without a session bus nothing can be shown; say so once, here on the event thread.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) {
            if (!*told)
                logLine("notifications: no session bus; reminders are not shown on the desktop");
            *told = true;
            return;
        }
        const std::string body = n.request.alert;
        // The call waits on the notification server: never on the frame's thread.
        std::thread([lib, appName, body] {
            std::lock_guard<std::mutex> lock(lib->mutex);
            if (!lib->load(appName)) return;
            void* note = lib->create(appName.c_str(), body.c_str(), nullptr);
            if (!note) return;
            // A server that refuses is the same as none (the log is the event thread's).
            lib->show(note, nullptr);
            lib->unref(note);
        }).detach();
    };
#endif
}

}  // namespace kb
