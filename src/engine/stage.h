#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/key_focus.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scheduler.h"

namespace kb {

class ScrollView;

// A physical key press (name: "a", "backspace", "return", "escape", "f11", …) or typed text.
// A held key arrives again and again with `repeat` set, as the system's key repeat sends it.
struct KeyEvent {
    std::string key;   // empty for text input
    std::string text;  // UTF-8 text typed (text input), empty for key presses
    bool repeat = false;
};
using KeyListener = std::function<bool(const KeyEvent&)>;
using KeyListenerId = uint64_t;

// The root of the display list with its clock, touch dispatch and key listeners.
class Stage {
  public:
    Stage(Resources& res, double canvasW = 320, double canvasH = 568);
    ~Stage();

    Node& root() { return *root_; }
    const NodePtr& rootPtr() const { return root_; }
    Resources& res() { return res_; }
    // The clock and the transition manager. Game code schedules through the node a timer or
    // tween belongs to (Node::after, every, tween, cycle); these are for the engine, the frame's
    // start-up timers that belong to no node, and the transition manager's cancelAll().
    Scheduler& scheduler() { return scheduler_; }
    TransitionManager& transition() { return transition_; }
    // The frame clock in ms and the frame count, for reading; timers go through nodes.
    double now() const { return scheduler_.now(); }
    uint64_t frame() const { return scheduler_.frame(); }
    double canvasWidth() const { return canvasW_; }
    double canvasHeight() const { return canvasH_; }

    // Touch input in canvas points. "Began" goes to the objects under the point, topmost
    // first, until one consumes it; that object owns the touch and alone receives its later
    // phases, wherever the finger goes. A touch that nothing consumed, or whose owner has been
    // removed, reaches no one. The end arrives as "ended" only when the finger lifts over the
    // owner (or over the place it had when the touch began, so a control that moved down under
    // the press still fires); elsewhere it arrives as "cancelled", so the owner drops its
    // pressed look without acting. An owner named with setFocus gets every phase as it is.
    void touch(TouchPhase phase, int id, double x, double y);
    // Gives the focus (ownership) of touch `id` to `node` (nullptr: release, and the rest of
    // the touch reaches no one); the node then gets the end wherever the finger lifts (a scroll
    // view taking over a drag). The previous holder gets a cancelled phase so it can reset its
    // pressed look.
    void setFocus(Node* node, int id);
    Node* focusOf(int id) const;
    // How many touches have begun so far (the keyboard's focus ring hides after a real one).
    uint64_t touchesBegun() const { return touchesBegun_; }
    // The objects with touch listeners under a canvas point, topmost first.
    std::vector<Node*> hitTest(double x, double y);

    // The mouse wheel over canvas point x, y: scrolls the list a touch there would drag by `dy`
    // points towards its end (negative: towards its start). False when there is no list
    // there, or it cannot move that way.
    bool wheel(double x, double y, double dy);
    // Page Up (-1) and Page Down (1): scrolls the topmost list on screen by most of its
    // height. False when there is none, or it cannot move that way.
    bool scrollPage(int pages);

    // Key listeners: the newest one that is still alive sees a key first. Page Up and Page
    // Down scroll a list (scrollPage) before any listener sees them.
    KeyListenerId addKeyListener(NodeRef owner, KeyListener fn);
    void removeKeyListener(KeyListenerId id);
    bool key(const KeyEvent& e);

    // The keyboard's focus over the controls on this stage (made on first use).
    KeyFocus& keyFocus();

  private:
    void collectHits(Node& n, double x, double y, std::vector<Node*>& out);
    // The last drawn list below `n` that is shown on the canvas.
    ScrollView* topmostList(Node& n, double alpha);
    struct ActiveTouch {
        NodeRef focus;
        double xStart = 0, yStart = 0;
        // Set when the owner took the touch by consuming "began": where it lay then, in canvas
        // points; its end counts only over it.
        bool endsOnlyOver = false;
        Rect ownerBounds;
    };
    // Whether a touch ending at x, y ends on `owner`.
    bool endsOver(Node& owner, const Rect& boundsAtStart, double x, double y);
    struct KeyEntry {
        NodeRef owner;
        bool owned;
        KeyListener fn;
    };
    Resources& res_;
    double canvasW_, canvasH_;
    NodePtr root_;
    Scheduler scheduler_;
    TransitionManager transition_{scheduler_};
    std::map<int, ActiveTouch> touches_;
    std::map<KeyListenerId, KeyEntry> keys_;
    KeyListenerId nextKeyId_ = 1;
    uint64_t touchesBegun_ = 0;
    std::unique_ptr<KeyFocus> keyFocus_;
};

}  // namespace kb
