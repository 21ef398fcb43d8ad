#include "platform/system_services.h"

#include <SDL.h>

#include <fstream>

#include "platform/log.h"

namespace kb {

namespace {

class DesktopUrlOpener : public UrlOpener {
  public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        if (onOpen) onOpen(url);
        if (url.empty()) return false;
        return SDL_OpenURL(url.c_str()) == 0;
    }
};

class RecordingUrlOpener : public UrlOpener {
  public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        if (onOpen) onOpen(url);
        return !url.empty();
    }
};

class FileAnalytics : public Analytics {
  public:
    explicit FileAnalytics(std::string file) : file_(std::move(file)) {}
    void init(const std::string&) override {}  // the key is only used by the phone service
    void logEvent(const std::string& name) override {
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
