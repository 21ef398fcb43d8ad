#include "toolkit/modal_queue.h"

#include "core/game.h"
#include "platform/log.h"
#include "toolkit/alert_panel.h"

namespace kb {

bool ModalQueue::isOpen(const Entry& e) const {
    auto layer = e.layer.lock();
    return layer && !layer->isRemoved();
}

bool ModalQueue::holds(const std::string& key, bool prefix) {
    auto matches = [&](const std::string& k) {
        return prefix ? k.compare(0, key.size(), key) == 0 : k == key;
    };
    if (const Modal* open = top(); open && matches(open->key)) return true;
    for (const Modal& m : waiting_)
        if (matches(m.key)) return true;
    return false;
}

bool ModalQueue::request(Modal modal) {
    if (!modal.open) return false;
    if (holds(modal.key)) {
        logLine("modals: \"" + modal.key + "\" is already waiting or open; not shown again");
        return false;
    }
    waiting_.push_back(std::move(modal));
    // Nothing open: this one opens now.
    if (!top()) openNext();
    return true;
}

const Modal* ModalQueue::top() {
    if (open_ && !isOpen(*open_)) {
        // Closed without telling the queue (its layer was removed with the stage's contents).
        open_.reset();
        if (!waiting_.empty()) advanceLater();
    }
    return open_ ? &open_->modal : nullptr;
}

void ModalQueue::closed(const NodeRef& layer) {
    if (!open_) return;
    auto mine = open_->layer.lock();
    auto theirs = layer.lock();
    if (mine && theirs && mine != theirs) return;
    open_.reset();
    openNext();
}

void ModalQueue::advanceLater() {
    if (advancing_ || waiting_.empty()) return;
    advancing_ = true;
    // Found closed while the queue was only asked about it: the next one opens on the next
    // frame, not in the middle of whatever asked.
    std::weak_ptr<ModalQueue> self = weak_from_this();
    game_.stage().scheduler().after(0, [self] {
        auto q = self.lock();
        if (!q) return;
        q->advancing_ = false;
        if (!q->top()) q->openNext();
    });
}

void ModalQueue::openNext() {
    while (!open_ && !waiting_.empty()) {
        Modal m = std::move(waiting_.front());
        waiting_.pop_front();
        NodeRef layer = m.open();
        auto l = layer.lock();
        if (!l || l->isRemoved()) {
            logLine("modals: \"" + m.key + "\" could not be shown; the next one opens");
            continue;
        }
        open_ = Entry{std::move(m), layer};
    }
}

ModalQueue& modalQueue(Game& game) {
    if (!game.modals) game.modals = std::make_shared<ModalQueue>(game);
    return *game.modals;
}

namespace {

std::string alertKey(const AlertRequest& a) {
    std::string key = "alert:" + a.title + "\x1f" + a.message;
    for (const std::string& b : a.buttons) key += "\x1f" + b;
    return key;
}

// Answers the open alert as a press would: through its panel when one is drawn (so the panel
// takes no second answer), else straight to the service.
void answerOpenAlert(Game& game, int index) {
    if (shownAlertPanel(game)) {
        pressAlertButton(game, index);
        return;
    }
    if (game.services.alerts) game.services.alerts->answer(index);
}

}  // namespace

bool queueAlert(Game& game, AlertRequest alert) {
    if (!game.services.alerts) return false;
    Modal m;
    m.key = alertKey(alert);
    const int n = static_cast<int>(alert.buttons.size());
    const int safe = n == 0                                           ? 0
                     : alert.safeButton >= 1 && alert.safeButton <= n ? alert.safeButton
                                                                      : 1;
    Game* g = &game;
    auto request = std::make_shared<AlertRequest>(std::move(alert));
    m.open = [g, request]() -> NodeRef {
        // The alert itself lives in the alert service; this node only stands for it in the
        // queue, and is removed when the alert is answered.
        NodePtr token = newGroup();
        token->name = "modal.alert";
        AlertRequest shown = *request;
        auto listener = std::move(shown.onComplete);
        std::weak_ptr<ModalQueue> queue = g->modals;
        shown.onComplete = [token, listener, queue](int index) {
            token->removeSelf();
            if (auto q = queue.lock()) q->closed(token);
            if (listener) listener(index);
        };
        g->services.alerts->showAlert(std::move(shown));
        return token;
    };
    m.escape = [g] { answerOpenAlert(*g, 0); };
    m.confirm = [g, safe] { answerOpenAlert(*g, safe); };
    return modalQueue(game).request(std::move(m));
}

bool routeModalKey(Game& game, const KeyEvent& e) {
    if (!game.modals) return false;
    const Modal* top = game.modals->top();
    if (!top) return false;
    const bool takes = top->takesEveryKey;
    if (e.key != "escape" && e.key != "return") return takes;
    if (e.repeat) return true;
    // Copies: the call may close the modal and free the entry.
    auto escape = top->escape;
    auto confirm = top->confirm ? top->confirm : top->escape;
    if (e.key == "escape" && escape) escape();
    if (e.key == "return" && confirm) confirm();
    return true;
}

}  // namespace kb
