#include "platform/alerts.h"

#include <cstdint>
#include <deque>

#include "platform/log.h"

namespace kb {

namespace {

class QueuedAlerts : public AlertService {
  public:
    void showAlert(AlertRequest r) override { open_.push_back({nextSerial_++, std::move(r)}); }
    std::vector<const AlertRequest*> openAlerts() const override {
        std::vector<const AlertRequest*> out;
        for (auto& a : open_) out.push_back(&a.request);
        return out;
    }
    bool answer(int index) override {
        if (open_.empty()) return false;
        if (index < 0 || index > static_cast<int>(open_.front().request.buttons.size()))
            return false;
        answered_.emplace_back(std::move(open_.front().request), index);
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
    struct Open {
        uint64_t serial;  // tells a new oldest alert from one that only looks the same
        AlertRequest request;
    };
    std::deque<Open> open_;
    std::vector<std::pair<AlertRequest, int>> answered_;
    uint64_t nextSerial_ = 1;
};

class PresentedAlerts : public QueuedAlerts {
  public:
    explicit PresentedAlerts(AlertPresenter present) : present_(std::move(present)) {}
    void deliver() override {
        QueuedAlerts::deliver();
        // The answers' listeners have run (and may have opened the next alert): show what is
        // open now. A failed drawing dismisses its alert, and the next frame shows the next.
        const uint64_t oldest = open_.empty() ? 0 : open_.front().serial;
        if (oldest == shown_) return;
        shown_ = oldest;
        const AlertRequest* request = open_.empty() ? nullptr : &open_.front().request;
        if ((present_ && present_(request)) || !request) return;
        logLine("alerts: cannot draw the alert \"" + request->title + "\"; dismissed");
        answer(0);
    }

  private:
    AlertPresenter present_;
    uint64_t shown_ = 0;
};

}  // namespace

std::unique_ptr<AlertService> createHeadlessAlerts() {
    return std::make_unique<QueuedAlerts>();
}
std::unique_ptr<AlertService> createWindowedAlerts(AlertPresenter present) {
    return std::make_unique<PresentedAlerts>(std::move(present));
}

}  // namespace kb
