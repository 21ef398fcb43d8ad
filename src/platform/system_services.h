#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

// Opening links: real through the desktop, recorded headless.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // True when the link could be handed to something that opens it.
    virtual bool openURL(const std::string& url) = 0;
    std::function<void(const std::string&)> onOpen;  // mirrors every opened link
    std::vector<std::string> opened;
};
std::unique_ptr<UrlOpener> createDesktopUrlOpener();
std::unique_ptr<UrlOpener> createRecordingUrlOpener();

// The analytics service: one event per name. The release build appends to an event log in the
// documents directory; every event is also mirrored to `onEvent` (the harness's --events-out).
class Analytics {
  public:
    virtual ~Analytics() = default;
    virtual void init(const std::string& key) = 0;
    virtual void logEvent(const std::string& name) = 0;
    std::function<void(const std::string&)> onEvent;
    std::vector<std::string> events;
};
// Appends "<name>" lines to `logFile` (empty path: keep in memory only).
std::unique_ptr<Analytics> createFileAnalytics(const std::string& logFile);

// The phone's small system switches, kept as state the tests can read.
struct DeviceSwitches {
    bool idleTimerEnabled = true;
    std::string statusBar = "default";  // "translucent" or "hidden"
    int badgeNumber = 0;
};

}  // namespace kb
