/*
 * Keeps one keyboard focus among the stage's controls and draws a ring around it. The list of
 * controls is rebuilt from the node tree whenever it is needed, and every change of focus goes
 * through setFocused(), which updates the history, scrolls and reports the label. Nodes are
 * remembered by weak references, so a remembered control can vanish at any time and is checked
 * again before use. While the ring exists, its repeating callback runs follow(), which notices
 * touches, takes up offers and replaces a lost focus.
 */
#include "engine/key_focus.h"

#include <algorithm>
#include <cmath>

#include "engine/scroll_view.h"
#include "engine/stage.h"

namespace kb {

namespace {

// The touch id of a key's press, apart from the mouse (0) and fingers (1 and up).
constexpr int kKeyTouchId = -7;
// The ring: a near-black band with a white edge inside. Against any colour one of the two
// stands out by more than 3 : 1, so it reads on light and dark screens alike.
constexpr double kRingGap = 3, kRingWidth = 3;
const Color kRingDark = Color::rgb(16, 16, 24);
const Color kRingLight = Color::rgb(255, 255, 255);

Point centreOf(const Rect& r) {
    return Point{r.x + r.w / 2, r.y + r.h / 2};
}

// The search starts at the parent, so a ScrollView is not its own list; with nested lists the
// innermost one is found.
ScrollView* enclosingList(Node& n) {
    for (Node* p = n.parent(); p; p = p->parent())
        if (auto* v = dynamic_cast<ScrollView*>(p)) return v;
    return nullptr;
}

// Maps the list's visible part into canvas points, so that it can be compared with
// contentBounds().
Rect listWindow(ScrollView& v) {
    return v.worldTransform().mapRect(v.clip.value_or(Rect{0, 0, v.viewWidth(), v.viewHeight()}));
}

// A node counts as inside itself, and null is inside nothing.
bool inside(const Node* n, const Node& ancestor) {
    for (; n; n = n->parent())
        if (n == &ancestor) return true;
    return false;
}

// A hidden or removed node cuts off its whole subtree, but the children of a focusable node are
// still searched.
void collect(Node& n, std::vector<Node*>& out) {
    if (n.isRemoved() || !n.isVisible) return;
    if (n.isFocusable) out.push_back(&n);
    for (const NodePtr& c : n.children()) collect(*c, out);
}

// Depth first; a filled `out` also serves as the sign to stop.
void firstText(const Node& n, std::string& out) {
    if (!out.empty() || !n.isVisible) return;
    if (const auto* t = dynamic_cast<const TextNode*>(&n); t && !t->text().empty()) {
        out = t->text();
        return;
    }
    for (const NodePtr& c : n.children()) firstText(*c, out);
}

}  // namespace

// The ring's callback captures `this` and the stage owns the ring, so it must not stay there after
// this object is gone.
KeyFocus::~KeyFocus() {
    hideRing();
}

std::string KeyFocus::labelOf(const Node& n) {
    if (!n.focusLabel.empty()) return n.focusLabel;
    std::string s;
    firstText(n, s);
    return s.empty() ? n.name : s;
}

bool KeyFocus::reachable(Node& n) {
    if (n.isRemoved() || !n.isOnStage() || !n.effectivelyVisible()) return false;
    const Rect b = n.contentBounds();
    if (b.empty()) return false;
    Point c = centreOf(b);
    Node* within = &n;
    // A control scrolled out of its list: the list must be reachable where it shows.
    if (ScrollView* list = enclosingList(n)) {
        const Rect w = listWindow(*list);
        // The control itself cannot be hit out there, so the centre of the list's window is tested
        // instead, and a hit anywhere in the list will do.
        if (!w.contains(c.x, c.y)) {
            c = centreOf(w);
            within = list;
        }
    }
    const std::vector<Node*> hits = stage_.hitTest(c.x, c.y);
    return !hits.empty() && inside(hits.front(), *within);
}

std::vector<Node*> KeyFocus::controls() {
    std::vector<Node*> all;
    collect(stage_.root(), all);
    std::erase_if(all, [this](Node* n) { return !reachable(*n); });
    struct Placed {
        Node* n;
        Rect b;
    };
    std::vector<Placed> placed;
    for (Node* n : all) placed.push_back({n, n->contentBounds()});
    // Sorting by centre height first puts the members of a row next to each other for the grouping
    // below.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.b.y + a.b.h / 2 < b.b.y + b.b.h / 2;
    });
    // Rows: a control whose centre lies within half the height of the row's first control
    // shares its row; each row reads from the left.
    std::vector<Node*> out;
    for (size_t i = 0; i < placed.size();) {
        const double rowY = placed[i].b.y + placed[i].b.h / 2;
        // Measured from the row's first control, so a slanting series cannot chain into one row.
        // If that control is 40 high with its centre at 100, centres below 120 join it and 120
        // starts a new row.
        const double reach = std::max(4.0, placed[i].b.h / 2);
        size_t j = i + 1;
        while (j < placed.size() && placed[j].b.y + placed[j].b.h / 2 - rowY < reach) ++j;
        std::stable_sort(placed.begin() + static_cast<long>(i),
                         placed.begin() + static_cast<long>(j),
                         [](const Placed& a, const Placed& b) { return a.b.x < b.b.x; });
        for (size_t k = i; k < j; ++k) out.push_back(placed[k].n);
        i = j;
    }
    return out;
}

Node* KeyFocus::focused() {
    auto n = focused_.lock();
    // A covered control gives nullptr here although focused_ still refers to it, so it can count
    // again once uncovered.
    return n && n->isFocusable && reachable(*n) ? n.get() : nullptr;
}

Node* KeyFocus::pick(const std::vector<Node*>& all) {
    if (all.empty()) return nullptr;
    for (Node* n : all)
        if (n->isSafeChoice) return n;
    // A control rebuilt in place (a switch showing its new state) keeps the focus.
    if (lastPlace_)
        for (Node* n : all) {
            const Point c = centreOf(n->contentBounds());
            if (std::abs(c.x - lastPlace_->x) < 4 && std::abs(c.y - lastPlace_->y) < 4) return n;
        }
    // Newest first, because setFocused() appends at the back.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
        if (auto h = it->lock(); h && std::find(all.begin(), all.end(), h.get()) != all.end())
            return h.get();
    return all.front();
}

void KeyFocus::setFocused(Node* n) {
    if (!n) return;
    const bool changed = focused_.lock().get() != n;
    focused_ = n->weak_from_this();
    // Drops dead entries and any earlier entry of `n`, so a control appears once, at its latest
    // use.
    std::erase_if(history_, [n](const NodeRef& r) {
        auto h = r.lock();
        return !h || h.get() == n;
    });
    history_.push_back(focused_);
    if (history_.size() > 32) history_.erase(history_.begin());
    scrollIntoView(*n);
    // Read after scrolling, which can move the control.
    lastPlace_ = centreOf(n->contentBounds());
    if (changed && onFocusLabel) onFocusLabel(labelOf(*n));
}

void KeyFocus::scrollIntoView(Node& n) {
    ScrollView* list = enclosingList(n);
    if (!list) return;
    const Rect w = listWindow(*list), b = n.contentBounds();
    double dy = 0;
    if (b.y < w.y) dy = w.y - b.y;
    // A positive dy moves the content down. With a window from 100 to 300 and a control from 280
    // to 320, dy is -20.
    if (b.y + b.h > w.y + w.h) dy = (w.y + w.h) - (b.y + b.h);
    // A control taller than the window cannot fit, so its top is aligned, overriding both cases
    // above.
    if (b.h > w.h) dy = w.y - b.y;
    if (dy != 0) list->scrollToY(list->contentY() + dy);
}

bool KeyFocus::move(FocusMove m) {
    offered_.reset();
    const std::vector<Node*> all = controls();
    Node* cur = focused();
    if (!cur || !ringShown()) {
        Node* n = cur ? cur : pick(all);
        if (!n) return false;
        setFocused(n);
        showRing();
        return true;
    }
    Node* next = nullptr;
    auto at = std::find(all.begin(), all.end(), cur);
    if (m == FocusMove::next || m == FocusMove::previous) {
        if (at == all.end()) {
            next = all.empty() ? nullptr : all.front();
        } else {
            const long i = at - all.begin(), n = static_cast<long>(all.size());
            // Going back adds n - 1 rather than subtracting 1, which keeps the remainder from
            // being negative: of 5 controls, index 0 leads to (0 + 4) % 5 = 4.
            next = all[static_cast<size_t>((i + (m == FocusMove::next ? 1 : n - 1)) % n)];
        }
    } else {
        // The nearest control in the direction pressed, the distance across it counting
        // double, so the arrows follow rows and columns.
        const Point from = centreOf(cur->contentBounds());
        double best = 0;
        for (Node* n : all) {
            if (n == cur) continue;
            const Point p = centreOf(n->contentBounds());
            const double dx = p.x - from.x, dy = p.y - from.y;
            double along = 0, across = 0;
            switch (m) {
                case FocusMove::left:
                    along = -dx, across = dy;
                    break;
                case FocusMove::right:
                    along = dx, across = dy;
                    break;
                case FocusMove::up:
                    along = -dy, across = dx;
                    break;
                default:
                    along = dy, across = dx;
                    break;
            }
            // Leaves out controls behind or level with the current one, so arrows do not wrap
            // round.
            if (along < 2) continue;
            // Going right, a control 100 along and 10 across scores 120 and beats one 60 along and
            // 40 across, which scores 140.
            const double score = along + 2 * std::abs(across);
            if (!next || score < best) next = n, best = score;
        }
    }
    if (!next) return false;
    setFocused(next);
    showRing();
    return true;
}

bool KeyFocus::press() {
    Node* n = focused();
    if (!n || !ringShown()) return false;
    // Keeps the node alive through both touches, as its handlers may take it off the stage.
    NodePtr hold = n->shared_from_this();
    scrollIntoView(*n);
    const Point c = centreOf(n->contentBounds());
    stage_.touch(TouchPhase::Began, kKeyTouchId, c.x, c.y);
    stage_.touch(TouchPhase::Ended, kKeyTouchId, c.x, c.y);
    // The key's own press is no touch of the player's: the ring stays.
    touchesSeen_ = stage_.touchesBegun();
    return true;
}

bool KeyFocus::focusIsIn(const Node& n) {
    return inside(focused(), n);
}

void KeyFocus::offer(Node& n) {
    if (!ringShown() || !n.isFocusable) return;
    // follow() takes the offer at once if `n` is reachable; otherwise it stays pending for later
    // runs.
    offered_ = n.weak_from_this();
    follow();
}

void KeyFocus::hideRing() {
    if (auto r = ring_.lock()) r->removeSelf();
    ring_.reset();
}

void KeyFocus::showRing() {
    // Touches made before this point must not hide the ring, so the count is taken afresh.
    touchesSeen_ = stage_.touchesBegun();
    if (ring_.expired()) {
        NodePtr ring = newGroup();
        ring->name = "focusring";
        ring->staysOnTop = true;
        for (int i = 0; i < 2; ++i) {
            NodePtr edge = newRoundedRect(ring.get(), 0, 0, 10, 10, 6);
            edge->name = i == 0 ? "focusring.dark" : "focusring.light";
            // The fill is transparent so that only the strokes show. The dark edge must be child
            // 0, since follow() sizes the two by index.
            edge->tint = Color::rgb(0, 0, 0, 0);
            edge->strokeColor = i == 0 ? kRingDark : kRingLight;
            edge->strokeWidth = i == 0 ? kRingWidth : 1.5;
        }
        stage_.root().insert(ring);
        ring_ = ring;
        ring->every(16, [this] { follow(); });
    }
    follow();
}

void KeyFocus::follow() {
    auto ring = ring_.lock();
    if (!ring) return;
    // The count has moved since showRing() or press() stored it, so another touch has begun.
    if (stage_.touchesBegun() != touchesSeen_) {
        hideRing();
        return;
    }
    if (auto o = offered_.lock(); o && o->isRemoved()) offered_.reset();
    if (auto o = offered_.lock(); o && reachable(*o)) {
        setFocused(o.get());
        offered_.reset();
    }
    Node* n = focused();
    if (!n) {
        n = pick(controls());
        if (n) setFocused(n);
    }
    // With no control to surround, the ring turns invisible but still exists, so ringShown() stays
    // true and it reappears when a control turns up.
    ring->isVisible = n != nullptr;
    // Above every layer, the ones that stay on top as well (an alert).
    const auto& kids = stage_.root().children();
    if (!kids.empty() && kids.back() != ring) ring->toFront();
    if (!n) return;
    const Rect b = n->contentBounds();
    lastPlace_ = centreOf(b);
    // The stroke straddles the edge, hence one extra kRingWidth. A control 100 wide gives 109, so
    // the dark band runs from 3 to 6 points outside it.
    const double w = b.w + 2 * kRingGap + kRingWidth, h = b.h + 2 * kRingGap + kRingWidth;
    const Point c = centreOf(b);
    ring->x = c.x, ring->y = c.y;
    for (size_t i = 0; i < ring->numChildren(); ++i) {
        Node& edge = *ring->child(i);
        // Puts the light stroke against the dark band's inner side: in that example its box is
        // 104.5 wide and the stroke covers 1.5 to 3 points outside the control.
        const double inset = i == 0 ? 0 : kRingWidth / 2 + 0.75;
        edge.contentWidth = w - 2 * inset;
        edge.contentHeight = h - 2 * inset;
    }
}

}  // namespace kb
