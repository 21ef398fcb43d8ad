#pragma once

// Geometry checks on what a screen shows, read from the canvas bounds of named nodes in the
// display tree, as a reviewer reads them from a `tree` dump.

#include <sstream>
#include <string>
#include <vector>

#include "engine/node.h"
#include "toolkit/buttons.h"

namespace kb::test {

// The seven interface languages, in menu order.
inline const std::vector<std::string>& allLanguages() {
    static const std::vector<std::string> codes{"en", "de", "nl", "fr", "no", "da", "sv"};
    return codes;
}

inline double bottomOf(const Rect& r) {
    return r.y + r.h;
}
inline double rightOf(const Rect& r) {
    return r.x + r.w;
}

inline std::string describe(const Rect& r) {
    std::ostringstream s;
    s << "[x " << r.x << "–" << rightOf(r) << ", y " << r.y << "–" << bottomOf(r) << "]";
    return s.str();
}

// The first node named `name` under `root` (depth first, `root` included), or nullptr.
inline Node* firstNamed(Node& root, const std::string& name) {
    if (root.name == name) return &root;
    for (auto& c : root.children())
        if (Node* f = firstNamed(*c, name)) return f;
    return nullptr;
}

// Every visible menu button under `root` whose caption ends less than `gap` points before its
// arrow, as "CAPTION ends at R, arrow starts at A"; empty when all are clear.
inline std::vector<std::string> captionsIntoArrows(Node& root, double gap) {
    std::vector<std::string> out;
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n->isVisible) continue;
        for (auto& c : n->children()) stack.push_back(c.get());
        auto* b = dynamic_cast<NiceButton*>(n);
        if (!b) continue;
        auto caption = std::dynamic_pointer_cast<TextNode>(b->caption.lock());
        auto arrow = b->arrow.lock();
        if (!caption || !arrow) continue;
        const Rect c = caption->contentBounds(), a = arrow->contentBounds();
        if (rightOf(c) > a.x - gap + 1e-6) {
            std::ostringstream s;
            s << caption->text() << " ends at " << rightOf(c) << ", arrow starts at " << a.x;
            out.push_back(s.str());
        }
    }
    return out;
}

}  // namespace kb::test
