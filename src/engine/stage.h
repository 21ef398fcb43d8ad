#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scheduler.h"

namespace kb {

// A physical key press (name: "a", "backspace", "return", "escape", "f11", …) or typed text.
struct KeyEvent {
    std::string key;   // empty for text input
    std::string text;  // UTF-8 text typed (text input), empty for key presses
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
    Scheduler& scheduler() { return scheduler_; }
    TransitionManager& transition() { return transition_; }
    double canvasWidth() const { return canvasW_; }
    double canvasHeight() const { return canvasH_; }

    // Touch input in canvas points. A touch goes to the topmost object under it whose
    // listener consumes it; while a node has the focus of a touch it receives all its phases.
    void touch(TouchPhase phase, int id, double x, double y);
    // Gives the focus of touch `id` to `node` (nullptr: release). The previous holder gets
    // a cancelled phase so it can reset its pressed look.
    void setFocus(Node* node, int id);
    Node* focusOf(int id) const;
    // The objects with touch listeners under a canvas point, topmost first.
    std::vector<Node*> hitTest(double x, double y);

    // Key listeners: the newest one that is still alive sees a key first.
    KeyListenerId addKeyListener(NodeRef owner, KeyListener fn);
    void removeKeyListener(KeyListenerId id);
    bool key(const KeyEvent& e);

  private:
    void collectHits(Node& n, double x, double y, std::vector<Node*>& out);
    struct ActiveTouch {
        NodeRef focus;
        double xStart = 0, yStart = 0;
    };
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
};

}  // namespace kb
