#pragma once

// Small helpers for driving menus in a headless game: tapping a named node at its centre,
// reading the analytics events and sounds since a mark, and finding what is on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "engine/tree_dump.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"

namespace kb::test {

// The first node with this name that is on stage, or nullptr.
inline Node* findShown(HeadlessGame& g, const std::string& name) {
    std::vector<Node*> stack{&g.runtime().stage().root()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->name == name && !n->isRemoved()) return n;
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

// The first node with this name inside `root` (depth first), or nullptr.
inline Node* findIn(Node& root, const std::string& name) {
    if (root.name == name) return &root;
    for (auto& c : root.children())
        if (Node* f = findIn(*c, name)) return f;
    return nullptr;
}

inline int countNamed(Node& root, const std::string& name) {
    int n = root.name == name ? 1 : 0;
    for (auto& c : root.children()) n += countNamed(*c, name);
    return n;
}

// Taps the centre of the named node's bounds; fails the test when it is not there.
inline bool tapNamed(HeadlessGame& g, const std::string& name) {
    Node* n = findShown(g, name);
    EXPECT_NE(n, nullptr) << "nothing named " << name;
    if (!n) return false;
    const Rect b = n->contentBounds();
    g.tap(b.x + b.w / 2, b.y + b.h / 2);
    return true;
}

inline std::vector<std::string> eventsSince(Game& game, size_t mark) {
    const auto& e = game.services.analytics->events;
    return {e.begin() + static_cast<long>(std::min(mark, e.size())), e.end()};
}

inline bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

inline std::vector<std::string> soundsSince(HeadlessGame& g, size_t mark) {
    std::vector<std::string> out;
    const auto& p = g.sounds().played();
    for (size_t i = mark; i < p.size(); ++i) out.push_back(p[i].path);
    return out;
}

inline std::string readFile(const std::filesystem::path& p) {
    return readWholeFile(p).value_or("");
}

// The text shown by a text node, or "" when the node is not text.
inline std::string textOf(Node* n) {
    auto* t = dynamic_cast<TextNode*>(n);
    return t ? t->text() : "";
}

}  // namespace kb::test
