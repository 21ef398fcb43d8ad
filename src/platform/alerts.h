#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

// A native alert: title, message and buttons; the listener gets the 1-based index of the
// button pressed, or 0 when the alert was dismissed without a choice.
struct AlertRequest {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::function<void(int index)> onComplete;
    // The button that changes nothing (Cancel, Later): drawn as the default and pressed by
    // Return. A destructive choice is never it. A dismissal (0) means the same to every
    // listener.
    int safeButton = 1;
};

class AlertService {
  public:
    virtual ~AlertService() = default;
    // Shows the alert; the answer arrives later on the event thread (never inside this call).
    virtual void showAlert(AlertRequest request) = 0;
    // The alerts still waiting for an answer, oldest first.
    virtual std::vector<const AlertRequest*> openAlerts() const = 0;
    // Answers the oldest open alert with button `index` (1-based; 0 dismisses). False when
    // there is none or the index is not one of its buttons.
    virtual bool answer(int index) = 0;
    // Delivers answers given since the last call (called once a frame).
    virtual void deliver() = 0;
};

// Draws the oldest open alert (nullptr: none is open any more, take the drawing away).
// Returns false when it cannot draw one.
using AlertPresenter = std::function<bool(const AlertRequest* oldest)>;

// Headless alerts: they stay open until a script or a test answers them.
std::unique_ptr<AlertService> createHeadlessAlerts();
// Windowed alerts, drawn in the game by `present` so that frames keep running while one is
// open. After delivering answers, deliver() calls `present` whenever the oldest open alert
// changed. An alert the presenter cannot draw is dismissed (answered 0, logged), so no
// listener waits on an alert nobody sees.
std::unique_ptr<AlertService> createWindowedAlerts(AlertPresenter present);

}  // namespace kb
