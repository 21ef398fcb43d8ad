/*
 * Routes touches, wheel turns and keys to the nodes of one display tree. Touches and the wheel go
 * through the same hit test, which walks the children last to first so that the topmost object
 * comes out first; page keys instead search the tree for a list. A touch has an entry in
 * `touches_` from its "began" to its end, and its focus decides who hears the later phases.
 * Listeners run in the middle of these loops and may change the tree or the maps, so nodes are
 * held and entries are looked up again by id.
 */
#include "engine/stage.h"

#include <algorithm>

#include "engine/scroll_view.h"

namespace kb {

Stage::Stage(Resources& res, double canvasW, double canvasH)
    : res_(res), canvasW_(canvasW), canvasH_(canvasH), root_(newGroup()) {
    root_->isRoot_ = true;
    root_->stage_ = this;
    root_->name = "stage";
}

// Members are destroyed in reverse order of declaration, which would end `scheduler_` while
// `root_` still holds the tree; in this body both still exist.
Stage::~Stage() {
    // Everything on stage goes before the scheduler that animates it.
    root_->markRemoved();
}

void Stage::collectHits(Node& n, double x, double y, std::vector<Node*>& out) {
    bool shown = n.isVisible && n.alpha > 0;
    // A hidden node is passed over with its whole subtree unless it is marked hit-testable.
    if (!shown && !n.isHitTestable) return;
    if (n.kind() == Node::Kind::Group) {
        // A point outside the clip rules out every descendant too, even one that reaches beyond
        // the clip.
        if (n.clip) {
            Point p;
            if (!n.canvasToLocal(x, y, p) || !n.clip->contains(p.x, p.y)) return;
        }
        const auto& kids = n.children();
        for (size_t i = kids.size(); i-- > 0;) {
            NodePtr c = kids[i];
            collectHits(*c, x, y, out);
        }
        // A group comes after its children, so they get the touch first. Its bounds are compared
        // in canvas points, unlike the local box used for the other kinds below.
        if (n.hasTouchListener() && !n.contentBounds().empty() && n.contentBounds().contains(x, y))
            out.push_back(&n);
        return;
    }
    if (!n.hasTouchListener()) return;
    Point p;
    if (!n.canvasToLocal(x, y, p)) return;
    Rect box = n.localBox();
    bool inside = box.contains(p.x, p.y);
    if (inside && n.kind() == Node::Kind::Circle) {
        // Scaling by each radius also covers ellipses. In a 40 × 20 box, a point 10 right of and 5
        // below the centre gives 0.25 + 0.25 = 0.5, inside; a corner gives 2, outside.
        double rx = box.w / 2, ry = box.h / 2;
        double dx = (p.x - (box.x + rx)) / rx, dy = (p.y - (box.y + ry)) / ry;
        inside = dx * dx + dy * dy <= 1.0;
    }
    if (inside) out.push_back(&n);
}

std::vector<Node*> Stage::hitTest(double x, double y) {
    std::vector<Node*> out;
    collectHits(*root_, x, y, out);
    return out;
}

void Stage::touch(TouchPhase phase, int id, double x, double y) {
    if (phase == TouchPhase::Began) {
        // Replaces any entry left under this id, so an earlier owner is not carried over.
        touches_[id] = ActiveTouch{{}, x, y, false, {}};
        ++touchesBegun_;
    }
    auto it = touches_.find(id);
    if (it == touches_.end()) return;  // a move or end without a beginning
    TouchEvent e;
    e.phase = phase;
    e.x = x, e.y = y, e.id = id;
    e.xStart = it->second.xStart, e.yStart = it->second.yStart;
    if (phase == TouchPhase::Began) {
        // Hold the candidates: a listener may remove the objects below it.
        std::vector<NodePtr> hits;
        for (Node* n : hitTest(x, y)) hits.push_back(n->shared_from_this());
        for (auto& n : hits) {
            if (n->isRemoved()) continue;
            // Taken before the listener runs: a pressed look may move the control.
            const Rect bounds = n->contentBounds();
            if (!n->dispatchTouch(e)) continue;
            // Looked up again, as the listener may have changed `touches_` and left `it` dangling.
            ActiveTouch& t = touches_[id];
            auto focus = t.focus.lock();
            // The listener may already have handed the touch on (or taken it with setFocus).
            if (!focus) {
                t.focus = n;
                t.endsOnlyOver = true;
                t.ownerBounds = bounds;
            }
            break;
        }
        return;
    }
    // Decided from the phase passed in, so the entry is dropped even when its owner is gone.
    bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    if (auto owner = it->second.focus.lock(); owner && !owner->isRemoved()) {
        if (phase == TouchPhase::Ended && it->second.endsOnlyOver &&
            !endsOver(*owner, it->second.ownerBounds, x, y))
            e.phase = TouchPhase::Cancelled;
        owner->dispatchTouch(e);
    }
    if (ending) touches_.erase(id);
}

// The owner need not be the topmost hit: being anywhere under the point is enough.
bool Stage::endsOver(Node& owner, const Rect& boundsAtStart, double x, double y) {
    if (!boundsAtStart.empty() && boundsAtStart.contains(x, y)) return true;
    for (Node* n : hitTest(x, y))
        if (n == &owner) return true;
    return false;
}

void Stage::setFocus(Node* node, int id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) {
        if (!node) return;
        // Such an entry has 0, 0 as its starting point.
        it = touches_.emplace(id, ActiveTouch{}).first;
    }
    auto old = it->second.focus.lock();
    // Changed before the old holder hears of it, so `focusOf` called from its listener already
    // names the new one.
    it->second.focus = node ? node->weak_from_this() : NodeRef{};
    it->second.endsOnlyOver = false;
    // A release (null `node`) sends no cancelled phase; only a handover to another node does.
    if (old && old.get() != node && node) {
        TouchEvent e;
        e.phase = TouchPhase::Cancelled;
        e.id = id;
        e.xStart = it->second.xStart, e.yStart = it->second.yStart;
        // The entry keeps no current position, so the event reports the starting point.
        e.x = e.xStart, e.y = e.yStart;
        old->dispatchTouch(e);
    }
}

Node* Stage::focusOf(int id) const {
    auto it = touches_.find(id);
    if (it == touches_.end()) return nullptr;
    auto n = it->second.focus.lock();
    return n ? n.get() : nullptr;
}

KeyFocus& Stage::keyFocus() {
    if (!keyFocus_) keyFocus_ = std::make_unique<KeyFocus>(*this);
    return *keyFocus_;
}

KeyListenerId Stage::addKeyListener(NodeRef owner, KeyListener fn) {
    KeyListenerId id = nextKeyId_++;
    // Remembered because an owner that has died would later look the same as none at all.
    bool owned = !owner.expired();
    keys_[id] = KeyEntry{std::move(owner), owned, std::move(fn)};
    return id;
}

void Stage::removeKeyListener(KeyListenerId id) {
    keys_.erase(id);
}

bool Stage::wheel(double x, double y, double dy) {
    // The list that a touch beginning here would drag: the one around the topmost object that
    // takes touches (an alert's plate above a list keeps the wheel from it).
    const std::vector<Node*> hits = hitTest(x, y);
    if (hits.empty()) return false;
    // The nearest enclosing list alone decides: when it cannot move, an outer one is not tried.
    for (Node* n = hits.front(); n; n = n->parent())
        if (auto* v = dynamic_cast<ScrollView*>(n)) return v->scrollBy(dy);
    return false;
}

ScrollView* Stage::topmostList(Node& n, double alpha) {
    alpha *= n.alpha;
    if (!n.isVisible || alpha <= 0) return nullptr;
    if (auto* v = dynamic_cast<ScrollView*>(&n)) {
        // A list wholly off the canvas is skipped together with the lists inside it.
        const Rect onCanvas = v->worldTransform()
                                  .mapRect(Rect{0, 0, v->viewWidth(), v->viewHeight()})
                                  .intersected(Rect{0, 0, canvasW_, canvasH_});
        // A list inside a list is drawn later: it is the one on top.
        if (ScrollView* inner = nullptr; !onCanvas.empty()) {
            const auto& kids = v->children();
            for (size_t i = kids.size(); i-- > 0 && !inner;) inner = topmostList(*kids[i], alpha);
            if (inner) return inner;
            // The list on top takes the keys even when it cannot scroll: a list under it
            // is out of sight.
            return v;
        }
        return nullptr;
    }
    const auto& kids = n.children();
    for (size_t i = kids.size(); i-- > 0;)
        if (ScrollView* v = topmostList(*kids[i], alpha)) return v;
    return nullptr;
}

bool Stage::scrollPage(int pages) {
    ScrollView* v = topmostList(*root_, 1.0);
    // A view 400 points high moves by 320, so a fifth of it stays in sight.
    return v && v->scrollBy(pages * v->viewHeight() * 0.8, 200);
}

bool Stage::key(const KeyEvent& e) {
    // When no list moves, the key goes on to the listeners.
    if ((e.key == "pagedown" || e.key == "pageup") && scrollPage(e.key == "pagedown" ? 1 : -1))
        return true;
    // Ids ascend with age, so walking them backwards asks the newest first. Listeners added during
    // the walk do not see this key, and removed ones are skipped.
    std::vector<KeyListenerId> ids;
    for (auto& [id, k] : keys_) ids.push_back(id);
    for (size_t i = ids.size(); i-- > 0;) {
        auto it = keys_.find(ids[i]);
        if (it == keys_.end()) continue;
        if (it->second.owned) {
            auto n = it->second.owner.lock();
            if (!n || n->isRemoved()) {
                keys_.erase(it);
                continue;
            }
        }
        // Called through a copy, so a listener can remove itself while it runs.
        KeyListener fn = it->second.fn;
        if (fn && fn(e)) return true;
    }
    return false;
}

}  // namespace kb
