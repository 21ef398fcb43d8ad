#pragma once

// One modal thing at a time. The promotions, the rating prompt, the alert promotions, the
// reminder alerts and the game's own alerts all go through this queue, in the order they were
// asked for:
// - each opens only when the one before it has closed;
// - a request for a modal that is already waiting or open (the same key) is refused, so the
//   same alert is never up twice;
// - Escape and Return act on the open modal (the queue's top) alone, never on what lies
//   under it.
//
// The keys' rule, the same for every modal: Return presses the modal's safe choice, the one
// that changes nothing (an alert's Cancel or Later, the rating prompt's "not now", a
// promotion's close), and Escape closes the modal the same safe way. A destructive or costly
// choice (start over, leave for the store) is never what Return presses; the player clicks it.
//
// For a keyboard-focus feature built on top: `top()` is the modal that has the keys, and
// routeModalKey() is the first stop of every key; a modal's controls are the children of its
// layer (`Modal::layer`), or of the alert panel for an alert.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/node.h"
#include "engine/stage.h"
#include "platform/alerts.h"

namespace kb {

struct Game;

struct Modal {
    // Tells one modal from another: a request whose key is waiting or open is refused.
    std::string key;
    // Shows the modal when its turn comes and returns its layer; an empty handle means it
    // could not be shown, and the queue moves on. Alerts have no layer of their own here:
    // queueAlert() gives them one that stands for the open alert.
    std::function<NodeRef()> open;
    // Escape: the modal's safe way out (see above); it may close the modal.
    std::function<void()> escape;
    // Return: the modal's default control, which is its safe choice too (an alert's default
    // button); empty: the same as Escape.
    std::function<void()> confirm;
    // Whether every other key stops here too (a modal that covers the screen); a banner lets
    // typing through to the puzzle under it.
    bool takesEveryKey = true;
};

class ModalQueue : public std::enable_shared_from_this<ModalQueue> {
  public:
    explicit ModalQueue(Game& game) : game_(game) {}

    // Queues `modal`, opening it at once when nothing is open. False (logged) when a modal
    // with its key is waiting or open, or it has no way to open.
    bool request(Modal modal);
    // The open modal (the top), or nullptr. A layer that was removed counts as closed: the
    // next modal is opened on the next frame.
    const Modal* top();
    // Whether a modal with `key`, or with a key starting with `key` when `prefix` is set, is
    // waiting or open.
    bool holds(const std::string& key, bool prefix = false);
    // Modals waiting behind the top.
    size_t waiting() const { return waiting_.size(); }
    // The open modal's layer has closed (it is removed, or about to be): the next one opens
    // now. Nothing when `layer` is not the top's.
    void closed(const NodeRef& layer);

  private:
    struct Entry {
        Modal modal;
        NodeRef layer;
    };
    bool isOpen(const Entry& e) const;
    // Opens waiting modals until one shows or none is left.
    void openNext();
    // Asks for openNext() on the next frame (once).
    void advanceLater();

    Game& game_;
    std::optional<Entry> open_;
    std::deque<Modal> waiting_;
    bool advancing_ = false;
};

// The game's queue, created on first use.
ModalQueue& modalQueue(Game& game);

// Shows `alert` (a native alert) through the queue: it is sent to the alert service when its
// turn comes and closes the queue's top when it is answered. Refused (false, logged) while an
// alert with the same title, message and buttons is waiting or open.
bool queueAlert(Game& game, AlertRequest alert);

// Escape and Return for the open modal; true when the key was taken (every key is while a
// modal that takes every key is open; a held key's repeats do nothing). False when no modal is
// open or it lets the key through.
bool routeModalKey(Game& game, const KeyEvent& e);

}  // namespace kb
