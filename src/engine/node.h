#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/timing.h"

namespace kb {

class Node;
class Resources;
class Stage;
using NodePtr = std::shared_ptr<Node>;
// Everything but a node's parent refers to it weakly: a removed node dies with its subtree.
using NodeRef = std::weak_ptr<Node>;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One touch phase in canvas points; `target` is the node the listener is attached to.
struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;
    double xStart = 0, yStart = 0;
    int id = 0;
    Node* target = nullptr;
};

// Returns true to consume the touch (nothing below sees it).
using TouchListener = std::function<bool(const TouchEvent&)>;

enum class TextAlign { Left, Center, Right };

// A display object. Groups own their children; a child knows its parent only to detach itself.
// Kinds other than Group have a content size (in points) about their anchor point.
class Node : public std::enable_shared_from_this<Node> {
  public:
    enum class Kind { Group, Image, Text, Rect, RoundedRect, Circle, Line };

    explicit Node(Kind kind) : kind_(kind) {}
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Kind kind() const { return kind_; }
    const char* kindName() const;

    std::string name;
    double x = 0, y = 0;
    double xScale = 1, yScale = 1;
    double rotation = 0;  // degrees, clockwise on screen
    double alpha = 1;
    // 0..1 within the content box; groups ignore it (their origin is their anchor).
    double anchorX = 0.5, anchorY = 0.5;
    bool isVisible = true;
    // Takes touches even when invisible or fully transparent.
    bool isHitTestable = false;
    // Stays above its siblings: a sibling inserted or brought to the front later goes under it
    // (the game's alert panel, which must keep every touch and key while it is open). Set it
    // before the node is inserted.
    bool staysOnTop = false;
    // A control the keyboard reaches: Tab and the arrows move the focus ring to it, Enter and
    // Space press it through its own touch path (began, then ended, at its centre).
    bool isFocusable = false;
    // Where the focus goes first when the control appears (an alert's safe button).
    bool isSafeChoice = false;
    // What assistive technology reads for the control; empty: the control's first text.
    std::string focusLabel;
    // Multiplies image and text colours; the fill colour of shapes.
    Color tint;
    // Shapes only.
    Color strokeColor{0, 0, 0, 0};
    double strokeWidth = 0;
    double cornerRadius = 0;

    double contentWidth = 0, contentHeight = 0;
    // Displayed size; setting it changes the scale, never the content.
    double width() const { return contentWidth * xScale; }
    double height() const { return contentHeight * yScale; }
    void setWidth(double w) { xScale = contentWidth > 0 ? w / contentWidth : 1; }
    void setHeight(double h) { yScale = contentHeight > 0 ? h / contentHeight : 1; }

    // Group operations. Inserting a node that has a parent moves it; a removed node (or one
    // inside a removed subtree) is refused with a log line and stays out. An index above the
    // children that stay on top is lowered to just under them (and one below them raised, for
    // a node that stays on top itself).
    void insert(const NodePtr& child);
    void insert(size_t index, const NodePtr& child);
    void remove(const NodePtr& child);
    size_t numChildren() const { return children_.size(); }
    const NodePtr& child(size_t i) const { return children_.at(i); }
    const std::vector<NodePtr>& children() const { return children_; }
    void toFront();
    void toBack();
    Node* parent() const { return parent_; }

    // Detaches the node and marks its whole subtree removed: its tweens, timers and
    // listeners stop. The node object lives on while someone still holds it.
    void removeSelf();
    bool isRemoved() const { return removed_; }
    // True while the node hangs under a stage root that is not removed.
    bool isOnStage() const;

    // Timers and tweens that belong to this node. They run only while the node is alive and
    // not removed, so a callback may use the node itself (even by raw pointer), and they end
    // without running once it is removed. With Lifetime::view the transition manager's
    // cancelAll() stops a timer as well. A node built apart from the stage keeps its requests
    // until it is inserted under the stage, and they start then (builders insert what they
    // build within the same frame, so the clock reads the same). A removed node schedules
    // nothing and gets 0. Ids are for this node's cancel functions.
    TimerId after(double delayMs, std::function<void()> fn, Lifetime lifetime = Lifetime::node);
    // Runs `fn` every `periodMs`, `iterations` times (0: until cancelled or removed).
    TimerId every(double periodMs, std::function<void()> fn, int iterations = 0,
                  Lifetime lifetime = Lifetime::node);
    // Animates this node towards `params.to`; onComplete runs only when the tween gets there.
    TweenId tween(TweenParams params);
    // Tweens to the targets and back again, over and over (each leg `params.time`), until the
    // node is removed or the transition manager cancels all.
    void cycle(TweenParams params);
    // Stop one of this node's timers or tweens; unknown or finished ids are ignored.
    void cancelTimer(TimerId id);
    void cancelTween(TweenId id);
    // Stops every tween of this node.
    void cancelTweens();
    // Whether one of this node's timers is still to run.
    bool isTimerPending(TimerId id) const;
    // The stage this node hangs under, or nullptr.
    Stage* stage() const;
    // Requests waiting for the node to reach a stage (for tests).
    size_t parkedCount() const { return parked_.size(); }

    // Clipping rectangle for groups, in the group's own coordinates (scroll views, masks).
    std::optional<Rect> clip;

    // Touch handling: one listener per node; returns whether it consumed the touch.
    void setTouchListener(TouchListener fn) { touchListener_ = std::move(fn); }
    bool hasTouchListener() const { return bool(touchListener_); }
    bool dispatchTouch(const TouchEvent& e);

    Affine localTransform() const;
    Affine worldTransform() const;
    double effectiveAlpha() const;
    bool effectivelyVisible() const;
    // The local content box about the anchor (empty for groups).
    Rect localBox() const;
    // Bounds in canvas points (groups: union of their children).
    Rect contentBounds() const;
    // Canvas point → the node's local coordinates (false when the transform collapses).
    bool canvasToLocal(double cx, double cy, Point& out) const;

    // Text nodes (see TextNode) and images carry resource data; the renderer reads them.
    int textureId = -1;
    bool opaqueTexture = false;
    std::string imagePath;

    // Line nodes: the second end point relative to (x, y).
    double lineX2 = 0, lineY2 = 0;

  private:
    // A timer, tween or cycle asked for before the node reached a stage.
    struct Parked {
        enum class What { timer, tween, cycle } what = What::timer;
        uint64_t id = 0;
        double periodMs = 0;
        int iterations = 1;
        Lifetime lifetime = Lifetime::node;
        std::function<void()> fn{};
        TweenParams params{};
    };
    uint64_t park(Parked p);
    // Hands the subtree's parked requests to the stage, in the order they were made.
    void unpark(Stage& stage);
    uint64_t realId(uint64_t id) const;
    void markRemoved();
    Kind kind_;
    Node* parent_ = nullptr;
    bool removed_ = false;
    bool isRoot_ = false;
    Stage* stage_ = nullptr;  // set on the root only
    std::vector<Parked> parked_;
    // Parked ids → the ids the stage gave them once unparked.
    std::vector<std::pair<uint64_t, uint64_t>> unparked_;
    uint64_t nextParkedId_ = 0;
    std::vector<NodePtr> children_;
    TouchListener touchListener_;
    friend class Stage;
};

// A text object; the texture is rasterised once per (text, font, size, wrap) by Resources.
class TextNode : public Node {
  public:
    TextNode(Resources* res, std::string text, std::string font, double size, double wrapWidth,
             TextAlign align);
    const std::string& text() const { return text_; }
    // Changing the text re-measures it (one rasterisation per distinct text).
    void setText(const std::string& text);
    const std::string& font() const { return font_; }
    double fontSize() const { return size_; }
    double wrapWidth() const { return wrapWidth_; }
    TextAlign align() const { return align_; }
    void setFontSize(double size);
    // Grows the glyphs by `points` on every side into one solid silhouette (0: plain text),
    // for a dark backing that reads on any background. One-line texts only (see Resources).
    void setOutline(double points);
    double outline() const { return outline_; }

  private:
    void refresh();
    Resources* res_;
    std::string text_, font_;
    double size_, wrapWidth_;
    TextAlign align_;
    double outline_ = 0;
};

NodePtr newGroup(Node* parent = nullptr);
NodePtr newRect(Node* parent, double x, double y, double w, double h);
NodePtr newRoundedRect(Node* parent, double x, double y, double w, double h, double radius);
NodePtr newCircle(Node* parent, double x, double y, double radius);
NodePtr newLine(Node* parent, double x1, double y1, double x2, double y2, double width = 1);
// An image at its natural point size (pixels ÷ 2, the art is drawn at twice the point size).
// Returns nullptr when the file cannot be loaded.
NodePtr newImage(Resources& res, Node* parent, const std::string& path);
// An image shown at w × h points; nullptr when the file cannot be loaded.
NodePtr newImageRect(Resources& res, Node* parent, const std::string& path, double w, double h);
// A text object (wrapWidth 0: one line). Never fails: an unknown font falls back to the app font.
std::shared_ptr<TextNode> newText(Resources& res, Node* parent, const std::string& text, double x,
                                  double y, const std::string& font, double size,
                                  double wrapWidth = 0, TextAlign align = TextAlign::Left);

}  // namespace kb
