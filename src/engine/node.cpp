/*
 * Keeps a tree of display objects in which parents own their children through shared pointers and
 * children point back with a raw pointer. Timers, tweens and cycles asked for while a node is
 * detached are parked on it, and inserting it under a stage root hands them over; on stage they go
 * straight to the scheduler or the transition manager. Removal marks a whole subtree for good,
 * after which it takes no new requests or touches. Transforms, alpha, visibility and bounds are
 * worked out on demand from the parent chain. The builder functions at the end fill in a node
 * before they insert it.
 */
#include "engine/node.h"

#include <algorithm>

#include "engine/resources.h"
#include "engine/stage.h"
#include "platform/log.h"

namespace kb {

// Children can outlive their parent when someone else holds them, so their raw back pointers are
// cleared before they dangle.
Node::~Node() {
    for (auto& c : children_) c->parent_ = nullptr;
}

const char* Node::kindName() const {
    switch (kind_) {
        case Kind::Group:
            return "group";
        case Kind::Image:
            return "image";
        case Kind::Text:
            return "text";
        case Kind::Rect:
            return "rect";
        case Kind::RoundedRect:
            return "roundedrect";
        case Kind::Circle:
            return "circle";
        case Kind::Line:
            return "line";
    }
    return "node";
}

void Node::insert(const NodePtr& child) {
    insert(children_.size(), child);
}

// Moves or adds the child in a fixed order: unlink from the old parent, clamp the index, link,
// then start parked requests. Within one parent the index therefore counts the siblings without
// the child itself.
void Node::insert(size_t index, const NodePtr& child) {
    if (!child || child.get() == this) return;
    // A removed subtree has lost its listeners, timers and tweens for good; putting it back
    // would show a node that can never react again.
    if (child->removed_) {
        logLine(std::string("node: refused to insert a removed ") + child->kindName() +
                (child->name.empty() ? "" : " \"" + child->name + "\""));
        return;
    }
    NodePtr keep = child;  // the old parent may hold the last reference
    if (child->parent_) {
        auto& sib = child->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
    }
    child->parent_ = this;
    index = std::min(index, children_.size());
    // Whatever a builder asks for, a node that stays on top keeps its place above the rest:
    // the children that stay on top are the last ones.
    const auto firstOnTop =
        static_cast<size_t>(std::find_if(children_.begin(), children_.end(),
                                         [](const NodePtr& c) { return c->staysOnTop; }) -
                            children_.begin());
    // With children [a, b, alert] where only alert stays on top, firstOnTop is 2. An ordinary node
    // inserted at 3 is lowered to 2 and lands under alert, while a second on-top node inserted at
    // 0 is raised to 2.
    index = child->staysOnTop ? std::max(index, firstOnTop) : std::min(index, firstOnTop);
    children_.insert(children_.begin() + static_cast<long>(index), keep);
    // Runs last because the timer and tween calls made by unpark() look up the stage through the
    // new parent link. Under a detached parent nothing happens yet; the requests wait until an
    // ancestor is inserted under a root.
    if (Stage* s = stage()) child->unpark(*s);
}

void Node::remove(const NodePtr& child) {
    if (child && child->parent_ == this) child->removeSelf();
}

// Re-inserting into the same parent moves the node; insert() does the bookkeeping.
void Node::toFront() {
    if (parent_) parent_->insert(shared_from_this());
}

void Node::toBack() {
    if (parent_) parent_->insert(0, shared_from_this());
}

// The flag is never cleared again. Children stay attached to the removed node, so each needs its
// own mark to refuse requests and touches.
void Node::markRemoved() {
    removed_ = true;
    touchListener_ = nullptr;
    for (auto& c : children_) c->markRemoved();
}

// Erasing from the parent's vector could destroy this node before the last assignment to parent_,
// hence the extra reference. It is taken only when there is a parent, since shared_from_this()
// throws on an object that no shared pointer owns.
void Node::removeSelf() {
    // Hold ourselves: the parent's vector may own the last reference.
    NodePtr keep = parent_ ? shared_from_this() : nullptr;
    markRemoved();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(
            std::remove_if(sib.begin(), sib.end(), [this](auto& p) { return p.get() == this; }),
            sib.end());
        parent_ = nullptr;
    }
}

bool Node::isOnStage() const {
    const Node* n = this;
    while (n) {
        // Tested before the root flag, so a removed root counts as off stage too.
        if (n->removed_) return false;
        if (n->isRoot_) return true;
        n = n->parent_;
    }
    return false;
}

// Only a root's stage_ is used, so the result follows the node wherever its subtree is moved.
// Unlike isOnStage(), this does not look at the removed flags.
Stage* Node::stage() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return n->isRoot_ ? n->stage_ : nullptr;
}

namespace {
// Parked ids carry the top bit, so they never collide with the stage's own ids.
constexpr uint64_t kParkedBit = uint64_t{1} << 63;
}  // namespace

// The first id is the top bit plus 1, so a parked id is never 0, the value that means nothing was
// scheduled. The counter belongs to the node, so two nodes can hand out the same parked id.
uint64_t Node::park(Parked p) {
    p.id = kParkedBit | ++nextParkedId_;
    parked_.push_back(std::move(p));
    return parked_.back().id;
}

// Replays each request through the public calls, which now find a stage and pass it on. This
// node's requests go first, then those of its children.
void Node::unpark(Stage& s) {
    std::vector<Parked> waiting = std::move(parked_);
    parked_.clear();
    for (Parked& p : waiting) {
        uint64_t id = 0;
        switch (p.what) {
            case Parked::What::timer:
                id = every(p.periodMs, std::move(p.fn), p.iterations, p.lifetime);
                break;
            case Parked::What::tween:
                id = tween(std::move(p.params));
                break;
            case Parked::What::cycle:
                cycle(std::move(p.params));
                break;
        }
        // Callers still hold the parked id, so the pair is kept for realId() to translate. A cycle
        // has no id to return and leaves no pair.
        if (id) unparked_.emplace_back(p.id, id);
    }
    for (auto& c : children_) c->unpark(s);
}

// Stage ids pass through unchanged. A parked id gives its stage counterpart, or 0 when it has
// none, which the callers treat as nothing to do.
uint64_t Node::realId(uint64_t id) const {
    if (!(id & kParkedBit)) return id;
    for (auto& [parked, real] : unparked_)
        if (parked == id) return real;
    return 0;
}

TimerId Node::after(double delayMs, std::function<void()> fn, Lifetime lifetime) {
    return every(delayMs, std::move(fn), 1, lifetime);
}

// The lifetime picks the owner: view timers go to the transition manager, the rest to the
// scheduler. Both get a weak reference, so a waiting timer does not keep the node alive by that
// reference.
TimerId Node::every(double periodMs, std::function<void()> fn, int iterations, Lifetime lifetime) {
    if (removed_) return 0;
    Stage* s = stage();
    if (!s) {
        Parked p;
        p.what = Parked::What::timer;
        p.periodMs = periodMs, p.iterations = iterations, p.lifetime = lifetime;
        p.fn = std::move(fn);
        return park(std::move(p));
    }
    if (lifetime == Lifetime::view)
        return s->transition().repeat(periodMs, iterations, std::move(fn), weak_from_this());
    return s->scheduler().every(periodMs, iterations, std::move(fn), weak_from_this());
}

TweenId Node::tween(TweenParams params) {
    if (removed_) return 0;
    Stage* s = stage();
    if (!s) {
        Parked p;
        p.what = Parked::What::tween;
        p.params = std::move(params);
        return park(std::move(p));
    }
    // shared_from_this() requires the node to be owned by a shared pointer, as the builders
    // arrange.
    return s->scheduler().to(shared_from_this(), std::move(params));
}

void Node::cycle(TweenParams params) {
    if (removed_) return;
    Stage* s = stage();
    if (!s) {
        Parked p;
        p.what = Parked::What::cycle;
        p.params = std::move(params);
        park(std::move(p));
        return;
    }
    s->transition().cycle(shared_from_this(), std::move(params));
}

void Node::cancelTimer(TimerId id) {
    // A request that is still parked has to be dropped here, or it would start when the node
    // reaches a stage.
    std::erase_if(parked_, [id](const Parked& p) { return p.id == id; });
    Stage* s = stage();
    if (!s || !(id = realId(id))) return;
    // The id does not tell which lifetime the timer was made with, so both possible owners are
    // asked.
    s->transition().cancel(id);
    s->scheduler().cancel(id);
}

void Node::cancelTween(TweenId id) {
    std::erase_if(parked_, [id](const Parked& p) { return p.id == id; });
    Stage* s = stage();
    if (s && (id = realId(id))) s->scheduler().cancelTween(id);
}

bool Node::isTimerPending(TimerId id) const {
    // A parked timer counts as pending although its period has not begun to run.
    for (const Parked& p : parked_)
        if (p.id == id) return true;
    Stage* s = stage();
    return s && (id = realId(id)) && s->scheduler().isPending(id);
}

void Node::cancelTweens() {
    // Cycles are dropped along with tweens; parked timers stay.
    std::erase_if(parked_, [](const Parked& p) { return p.what != Parked::What::timer; });
    if (Stage* s = stage()) s->scheduler().cancelTweensOf(this);
}

bool Node::dispatchTouch(const TouchEvent& e) {
    if (!touchListener_ || removed_) return false;
    // Keep the listener alive while it runs: it may replace or clear itself.
    TouchListener fn = touchListener_;
    // The incoming event is shared and const, so the target is set on a copy.
    TouchEvent ev = e;
    ev.target = this;
    return fn(ev);
}

// The rightmost factor applies first: scale, then rotation, then translation. With x = 100, xScale
// = 2 and no rotation, local x = 10 lands at 120 in the parent; translating first would give 220.
Affine Node::localTransform() const {
    return Affine::translate(x, y) * Affine::rotateDegrees(rotation) *
           Affine::scale(xScale, yScale);
}

Affine Node::worldTransform() const {
    Affine t = localTransform();
    // Each ancestor is multiplied on the left, so the point passes through the nearest parent
    // first and the outermost last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->localTransform() * t;
    return t;
}

// Alphas multiply down the tree: 0.5 inside a group of 0.5 gives 0.25.
double Node::effectiveAlpha() const {
    double a = alpha;
    for (const Node* p = parent_; p; p = p->parent_) a *= p->alpha;
    return a;
}

bool Node::effectivelyVisible() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->isVisible) return false;
    return true;
}

Rect Node::localBox() const {
    if (kind_ == Kind::Group) return Rect{};
    if (kind_ == Kind::Line) {
        // The second end may lie left of or above the first, so the smaller coordinate is the
        // corner. For lineX2 = -40, lineY2 = 0 and a stroke of 4, the box starts at (-42, -2) and
        // measures 44 by 4.
        double x0 = std::min(0.0, lineX2), y0 = std::min(0.0, lineY2);
        double half = strokeWidth / 2;
        return Rect{x0 - half, y0 - half, std::fabs(lineX2) + strokeWidth,
                    std::fabs(lineY2) + strokeWidth};
    }
    return Rect{-anchorX * contentWidth, -anchorY * contentHeight, contentWidth, contentHeight};
}

// Children return bounds already in canvas points, so they are united without another transform.
// The clip is in the group's own coordinates and must be mapped before it can cut them.
Rect Node::contentBounds() const {
    if (kind_ != Kind::Group) return worldTransform().mapRect(localBox());
    Rect r;
    for (auto& c : children_) r = r.united(c->contentBounds());
    if (clip) r = r.intersected(worldTransform().mapRect(*clip));
    return r;
}

// On failure, out is left as it was.
bool Node::canvasToLocal(double cx, double cy, Point& out) const {
    Affine inv;
    if (!worldTransform().invert(inv)) return false;
    out = inv.apply(cx, cy);
    return true;
}

TextNode::TextNode(Resources* res, std::string text, std::string font, double size,
                   double wrapWidth, TextAlign align)
    : Node(Kind::Text),
      res_(res),
      text_(std::move(text)),
      font_(std::move(font)),
      size_(size),
      wrapWidth_(wrapWidth),
      align_(align) {
    refresh();
}

void TextNode::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    refresh();
}

void TextNode::setFontSize(double size) {
    if (size == size_) return;
    size_ = size;
    refresh();
}

void TextNode::setOutline(double points) {
    if (points == outline_) return;
    outline_ = points;
    refresh();
}

// Updates the texture and the size together. Pixels become points through the pixel scale: 200
// pixels at a scale of 2 give a contentWidth of 100. Without resources the node keeps texture -1
// and a zero size.
void TextNode::refresh() {
    if (!res_) return;
    TextureInfo t = res_->text(text_, font_, size_, wrapWidth_, align_, outline_);
    textureId = t.id;
    contentWidth = t.pixelW / res_->pixelScale();
    contentHeight = t.pixelH / res_->pixelScale();
}

namespace {
// A null parent leaves the node detached, and the caller inserts it later.
NodePtr attach(Node* parent, NodePtr n) {
    if (parent) parent->insert(n);
    return n;
}
}  // namespace

NodePtr newGroup(Node* parent) {
    return attach(parent, std::make_shared<Node>(Node::Kind::Group));
}

// The default anchor of 0.5 makes (x, y) the centre: a width of 100 at x = 50 spans 0 to 100.
NodePtr newRect(Node* parent, double x, double y, double w, double h) {
    auto n = std::make_shared<Node>(Node::Kind::Rect);
    n->x = x, n->y = y, n->contentWidth = w, n->contentHeight = h;
    return attach(parent, n);
}

NodePtr newRoundedRect(Node* parent, double x, double y, double w, double h, double radius) {
    auto n = std::make_shared<Node>(Node::Kind::RoundedRect);
    n->x = x, n->y = y, n->contentWidth = w, n->contentHeight = h;
    n->cornerRadius = radius;
    return attach(parent, n);
}

NodePtr newCircle(Node* parent, double x, double y, double radius) {
    auto n = std::make_shared<Node>(Node::Kind::Circle);
    n->x = x, n->y = y, n->contentWidth = n->contentHeight = 2 * radius;
    return attach(parent, n);
}

// The node sits at the first point and stores the second as an offset: from (10, 20) to (40, 20),
// lineX2 is 30 and lineY2 is 0.
NodePtr newLine(Node* parent, double x1, double y1, double x2, double y2, double width) {
    auto n = std::make_shared<Node>(Node::Kind::Line);
    n->x = x1, n->y = y1, n->lineX2 = x2 - x1, n->lineY2 = y2 - y1;
    n->strokeWidth = width;
    n->strokeColor = Color{255, 255, 255, 255};
    return attach(parent, n);
}

NodePtr newImageRect(Resources& res, Node* parent, const std::string& path, double w, double h) {
    auto info = res.image(path);
    // Checked before the node exists, so a failed load leaves the parent unchanged.
    if (!info) return nullptr;
    auto n = std::make_shared<Node>(Node::Kind::Image);
    n->imagePath = path;
    n->textureId = info->id;
    n->opaqueTexture = info->opaque;
    n->contentWidth = w, n->contentHeight = h;
    return attach(parent, n);
}

NodePtr newImage(Resources& res, Node* parent, const std::string& path) {
    auto info = res.image(path);
    if (!info) return nullptr;
    // Dividing by 2.0 keeps half points: 101 pixels become 50.5.
    return newImageRect(res, parent, path, info->pixelW / 2.0, info->pixelH / 2.0);
}

std::shared_ptr<TextNode> newText(Resources& res, Node* parent, const std::string& text, double x,
                                  double y, const std::string& font, double size, double wrapWidth,
                                  TextAlign align) {
    auto n = std::make_shared<TextNode>(&res, text, font, size, wrapWidth, align);
    n->x = x, n->y = y;
    // Inserted directly because attach() would return a plain NodePtr and lose the TextNode type.
    if (parent) parent->insert(n);
    return n;
}

}  // namespace kb
