#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/node.h"
#include "engine/scheduler.h"

namespace kb {

class Stage;

struct ScrollViewOptions {
    double left = 0, top = 0;  // the view's top-left corner in its parent
    double width = 320, height = 568;
    // The height the content can scroll through; 0: the content's own bounds decide.
    double scrollHeight = 0;
    // When set, the content scrolls through no more than this height, whatever its bounds (a
    // backdrop taller than the list it lies under).
    double maxScrollHeight = 0;
    // Scrolling is vertical only; kept so callers can say so explicitly.
    bool horizontalScrollDisabled = true;
    // Distance in points a touch that began on the view travels before it drags the content.
    double dragThreshold = 16;
};

enum class ScrollPhase { Began, Moved, Ended, Stopped };

// What a scroll listener hears: a drag starting, the content moving (by drag or inertia), the
// finger lifting, and the motion coming to rest.
struct ScrollEvent {
    ScrollPhase phase = ScrollPhase::Moved;
    double contentY = 0;  // the content's offset, 0 at the top, negative when scrolled down
};

// A vertical scroll view: a group clipped to width × height whose content group moves up and
// down under a drag, keeps going with inertia after release and springs back inside its
// limits. Children go into content() (or through insert(), which forwards there).
//
// Touch: a touch that begins on the view (on nothing that consumed it) is taken by the view and
// drags once it has moved dragThreshold points. A touch that began on a control inside is handed
// over with stage.setFocus(view, id) and drags from its next move. Either way the point where the
// touch began stays under the finger. The view is engine-generic and knows nothing of what it
// shows.
class ScrollView : public Node {
  public:
    // Use newScrollView().
    ScrollView(Stage& stage, const ScrollViewOptions& opt);

    // The group that holds the scrolled content (owned by the view).
    Node& content() { return *content_; }
    const NodePtr& contentPtr() const { return content_; }
    // Inserts into the content group.
    void insertContent(const NodePtr& child) { content_->insert(child); }

    double viewWidth() const { return opt_.width; }
    double viewHeight() const { return opt_.height; }
    // 0 at the top, negative when scrolled down.
    double contentY() const { return content_->y; }
    // The lowest contentY allowed (0 when the content fits the view).
    double minContentY() const;
    void setScrollHeight(double h) { opt_.scrollHeight = h; }
    void setMaxScrollHeight(double h) { opt_.maxScrollHeight = h; }
    // Moves the content to `y` (clamped to the limits) at once or over `timeMs`; stops inertia.
    void scrollToY(double y, double timeMs = 0);
    // Moves the content `dy` points towards its end (negative: towards its start), within its
    // limits, at once or over `timeMs` (the mouse wheel, Page Up and Page Down). False when it
    // already was at that limit, or is being dragged: nothing moved.
    bool scrollBy(double dy, double timeMs = 0);
    // Whether the content is being dragged or is still moving.
    bool isMoving() const;

    // Called on every scroll phase; may be empty.
    std::function<void(const ScrollEvent&)> onScroll;

  private:
    static bool handleTouch(const TouchEvent& e);
    bool onTouch(const TouchEvent& e);
    void beginDrag(double grabY);
    void dragTo(double fingerY);
    void release();
    void stepInertia();
    void springBack();
    void stopMotion();
    void emit(ScrollPhase phase);
    double scrolledHeight() const;
    void sample(double fingerY);

    Stage& stage_;
    ScrollViewOptions opt_;
    NodePtr content_;
    // Touch tracking.
    int touchId_ = -1;
    bool tracking_ = false;
    bool dragging_ = false;
    double grabY_ = 0;         // finger y that the content follows from
    double grabContentY_ = 0;  // content y at that moment
    // Recent finger positions (time ms, y) for the release velocity.
    struct Sample {
        double t, y;
    };
    std::vector<Sample> samples_;
    double velocity_ = 0;  // points per ms
    TimerId inertiaTimer_ = 0;
    TweenId springTween_ = 0;
    double lastStepT_ = 0;
    double wheelTargetY_ = 0;  // where the last scrollBy is taking the content
    TweenId wheelTween_ = 0;   // the tween of that scrollBy
};

// Creates a scroll view under `parent` (nullptr: unparented). Never null.
std::shared_ptr<ScrollView> newScrollView(Stage& stage, Node* parent, const ScrollViewOptions& opt);

}  // namespace kb
