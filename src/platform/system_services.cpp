#include "platform/system_services.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <SDL.h>

#include <fstream>

#include "platform/log.h"
#include "platform/percent_encode.h"

namespace kb {

namespace {

// Both bounds are inclusive and count bytes. The builders below pass a lower bound of 1, so an
// empty id is rejected here.
bool allOf(const std::string& text, std::size_t low, std::size_t high, bool (*ok)(char)) {
    if (text.size() < low || text.size() > high) return false;
    for (char c : text)
        if (!ok(c)) return false;
    return true;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isNameChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_';
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The link as a log shows it: short, and without anything that could break the line.
std::string forLog(const std::string& url) {
    std::string out;
    // Without the unsigned cast, the bytes of a UTF-8 letter would be negative where char is
    // signed, and would turn into '?'.
    for (char c : url.substr(0, 120)) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return url.size() > 120 ? out + "…" : out;
}

}  // namespace

std::string facebookProfileAppLink(const std::string& pageId) {
    // A rejected id gives "", which allowAppLink ignores and openURL refuses, so callers may pass
    // the result on unchecked.
    return allOf(pageId, 1, 32, isDigit) ? "fb://profile/" + pageId : "";
}

std::string instagramUserAppLink(const std::string& username) {
    return allOf(username, 1, 30, isNameChar) ? "instagram://user?username=" + username : "";
}

bool isWebLink(const std::string& url) {
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    std::size_t rest = 0;
    if (startsWithNoCase(url, "https://"))
        rest = 8;
    else if (startsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    // The host: what stands before the path, query or fragment; never empty.
    const std::size_t end = url.find_first_of("/?#\\", rest);
    return (end == std::string::npos ? url.size() : end) > rest;
}

bool UrlOpener::openURL(const std::string& url) {
    bool taken = false;
    if (isWebLink(url)) {
        taken = openWebLink(url);
    } else if (appLinks_.contains(url)) {
        // The set lookup is exact, so a link that differs from the allowed one only in case is
        // refused.
        taken = openAppLink(url);
        if (!taken) logLine("links: the app link " + forLog(url) + " cannot be opened here");
    } else {
        logLine("links: refused to open \"" + forLog(url) +
                "\" (not a web link or a known app link)");
        return false;
    }
    if (taken) {
        // Recorded before onOpen runs, so the listener already finds the link in `opened`.
        opened.push_back(url);
        if (onOpen) onOpen(url);
    }
    return taken;
}

void UrlOpener::allowAppLink(const std::string& link) {
    if (!link.empty()) appLinks_.insert(link);
}

namespace {

class DesktopUrlOpener : public UrlOpener {
  protected:
    bool openWebLink(const std::string& url) override {
#ifdef __EMSCRIPTEN__
        // A new tab that cannot reach back into the game's page (no window.opener) and is not
        // told where it came from. The browser gives no answer for such a tab (it may also
        // have held it back as a popup), so the link counts as handed over.
        EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
        return true;
#else
        if (SDL_OpenURL(url.c_str()) == 0) return true;
        logLine(std::string("links: the system did not open the link: ") + SDL_GetError());
        return false;
#endif
    }
};

class FileAnalytics : public Analytics {
  public:
    explicit FileAnalytics(std::string file) : file_(std::move(file)) {}
    void init(const std::string&) override {}  // the key is only used by the phone service
    void logEvent(const std::string& raw) override {
        const std::string name = escapeEventName(raw);
        events.push_back(name);
        if (onEvent) onEvent(name);
        if (file_.empty()) return;
        std::ofstream out(file_, std::ios::app);
        if (out) out << name << '\n';
        if (!out && !warned_) {
            warned_ = true;
            logLine("analytics: cannot append to " + file_);
        }
    }

  private:
    std::string file_;
    bool warned_ = false;
};

}  // namespace

std::string escapeEventName(std::string_view name) {
    return percentEncode(name, [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '%'; });
}

std::unique_ptr<UrlOpener> createDesktopUrlOpener() {
    return std::make_unique<DesktopUrlOpener>();
}
std::unique_ptr<UrlOpener> createRecordingUrlOpener() {
    return std::make_unique<RecordingUrlOpener>();
}
std::unique_ptr<Analytics> createFileAnalytics(const std::string& logFile) {
    return std::make_unique<FileAnalytics>(logFile);
}

}  // namespace kb
