#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

// The app links the game may open, built from settings: "fb://profile/<page id>" and
// "instagram://user?username=<name>". Empty when the id is not one such a link can carry (a
// page id of 1 to 32 digits; a name of 1 to 30 letters, digits, '.' and '_').
std::string facebookProfileAppLink(const std::string& pageId);
std::string instagramUserAppLink(const std::string& username);

// Whether `url` is an absolute web link: "http://" or "https://" (any case) and a host, with
// no white space or control character anywhere.
bool isWebLink(const std::string& url);

// Opening links: real through the desktop, recorded headless. Only absolute web links and the
// app links allowed with allowAppLink() are opened; anything else (another scheme, a relative
// or malformed link, an app link of someone else's making) is refused with a debug line.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // True when the link was handed to something that opens it; false when it was refused or
    // cannot be opened here (callers then fall back to a web link).
    bool openURL(const std::string& url);
    // Lets openURL try `link` as an app link (built by the functions above; empty is ignored).
    void allowAppLink(const std::string& link);
    std::function<void(const std::string&)> onOpen;  // mirrors every link opened
    std::vector<std::string> opened;                 // every link opened, in order

  protected:
    // Hands a checked link to the system; true when it was taken.
    virtual bool openWebLink(const std::string& url) = 0;
    virtual bool openAppLink(const std::string&) { return false; }

  private:
    std::set<std::string> appLinks_;
};
// The desktop: web links go to the system browser (SDL_OpenURL starts xdg-open with the link
// as its one argument, no shell in between); app links of phone apps cannot be opened.
std::unique_ptr<UrlOpener> createDesktopUrlOpener();
// Headless: records the links and opens nothing. App links count as opened only when
// `appLinksOpen` is set (a phone with those apps); by default they cannot be, as on the desktop.
class RecordingUrlOpener : public UrlOpener {
  public:
    bool appLinksOpen = false;

  protected:
    bool openWebLink(const std::string&) override { return true; }
    bool openAppLink(const std::string&) override { return appLinksOpen; }
};
std::unique_ptr<UrlOpener> createRecordingUrlOpener();

// `name` made safe for a record of one field on one line: every byte outside printable ASCII
// (a newline, a tab, a control character, UTF-8) and '%' itself become "%XX", so a server's
// text inside a name can neither start a line nor add a field; a name of printable ASCII
// without '%' is unchanged.
std::string escapeEventName(std::string_view name);

// The analytics service: one event per name. The release build appends to an event log in the
// documents directory; every event is also mirrored to `onEvent` (the harness's --events-out).
// Names are escaped (escapeEventName) before any of them sees it, `events` included.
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
