#include "platform/alerts.h"

#include <SDL.h>

#include <deque>

#include "platform/log.h"

namespace kb {

namespace {

class QueuedAlerts : public AlertService {
  public:
    void showAlert(AlertRequest r) override { open_.push_back(std::move(r)); }
    std::vector<const AlertRequest*> openAlerts() const override {
        std::vector<const AlertRequest*> out;
        for (auto& a : open_) out.push_back(&a);
        return out;
    }
    bool answer(int index) override {
        if (open_.empty()) return false;
        if (index < 0 || index > static_cast<int>(open_.front().buttons.size())) return false;
        answered_.emplace_back(std::move(open_.front()), index);
        open_.pop_front();
        return true;
    }
    void deliver() override {
        // Listeners may open new alerts; take the answered ones out first.
        auto done = std::move(answered_);
        answered_.clear();
        for (auto& [req, index] : done)
            if (req.onComplete) req.onComplete(index);
    }

  protected:
    std::deque<AlertRequest> open_;
    std::vector<std::pair<AlertRequest, int>> answered_;
};

class SdlAlerts : public QueuedAlerts {
  public:
    void deliver() override {
        // The message box is modal, like the phone's alert; it is shown between frames.
        while (!open_.empty()) {
            const AlertRequest& r = open_.front();
            std::vector<SDL_MessageBoxButtonData> buttons;
            for (size_t i = 0; i < r.buttons.size(); ++i)
                buttons.push_back(
                    SDL_MessageBoxButtonData{0, static_cast<int>(i + 1), r.buttons[i].c_str()});
            SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION,
                                    nullptr,
                                    r.title.c_str(),
                                    r.message.c_str(),
                                    static_cast<int>(buttons.size()),
                                    buttons.data(),
                                    nullptr};
            int pressed = 0;
            if (SDL_ShowMessageBox(&data, &pressed) != 0) {
                logLine(std::string("alerts: cannot show a message box: ") + SDL_GetError());
                pressed = 0;
            }
            answer(pressed < 0 ? 0 : pressed);
        }
        QueuedAlerts::deliver();
    }
};

}  // namespace

std::unique_ptr<AlertService> createHeadlessAlerts() {
    return std::make_unique<QueuedAlerts>();
}
std::unique_ptr<AlertService> createSdlAlerts() {
    return std::make_unique<SdlAlerts>();
}

}  // namespace kb
