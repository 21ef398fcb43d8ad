/*
 * Walks the display list depth first, a parent before its children, handing each node's combined
 * alpha and visibility down the recursion so that a line shows effective values, not the node's
 * own.
 */
#include "engine/tree_dump.h"

#include <cstdio>
#include <string>

namespace kb {

namespace {
// Escapes quotes, backslashes and newlines, so a text with line breaks still takes one output
// line.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    // -0.04 prints as "-0.0" and is cut to "-0"; dropping the sign keeps it equal to zero in
    // compared dumps.
    if (s == "-0") s = "0";
    return s;
}

void dump(const Node& n, std::ostream& out, int depth, double parentAlpha, bool parentVisible) {
    double a = parentAlpha * n.alpha;
    bool visible = parentVisible && n.isVisible;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << n.kindName();
    if (!n.name.empty()) out << " name=" << quoted(n.name);
    if (n.kind() == Node::Kind::Image) out << " file=" << quoted(n.imagePath);
    if (n.kind() == Node::Kind::Text)
        out << " text=" << quoted(static_cast<const TextNode&>(n).text());
    Rect b = n.contentBounds();
    char alpha[16];
    std::snprintf(alpha, sizeof alpha, "%.2f", a);
    // Uses the unrounded alpha: 0.004 prints as 0.00 yet still counts as hit. isHitTestable lets a
    // hidden listener count too.
    bool takes = n.hasTouchListener() && ((visible && a > 0) || n.isHitTestable);
    out << " bounds=" << num(b.x) << ' ' << num(b.y) << ' ' << num(b.w) << ' ' << num(b.h)
        << " alpha=" << alpha << " visible=" << (visible ? 1 : 0) << " hit=" << (takes ? 1 : 0)
        << '\n';
    for (auto& c : n.children()) dump(*c, out, depth + 1, a, visible);
}
}  // namespace

void dumpTree(const Node& root, std::ostream& out) {
    dump(root, out, 0, 1.0, true);
}

}  // namespace kb
