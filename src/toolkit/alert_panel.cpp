#include "toolkit/alert_panel.h"

#include <algorithm>
#include <string>

#include "core/game.h"
#include "toolkit/effects.h"
#include "toolkit/scaling.h"

namespace kb {

namespace {

// A system dialog's proportions, in canvas points.
constexpr double kWidth = 270, kPad = 16, kTextW = kWidth - 2 * kPad;
constexpr double kButtonH = 34, kButtonGap = 8, kRadius = 12;
constexpr double kTitleSize = 15, kMessageSize = 12.5, kCaptionSize = 13;
constexpr double kFadeMs = 120;
// The desktop's own sans face, not the game's display fonts.
constexpr const char* kFont = "system";
constexpr const char* kBoldFont = "system-bold";

const Color kPanelFill = Color::rgb(246, 246, 246);
const Color kPanelEdge = Color::rgb(190, 190, 190);
const Color kInk = Color::rgb(34, 34, 34);
const Color kDefaultFill = Color::rgb(38, 110, 216), kDefaultPressed = Color::rgb(26, 84, 170);
const Color kOtherFill = Color::rgb(224, 224, 224), kOtherPressed = Color::rgb(196, 196, 196);

bool inside(const Node& n, double x, double y) {
    return n.contentBounds().contains(x, y);
}

// One button: a rounded plate with its caption, pressed while a touch that began on it is
// over it, pressed for real when that touch ends over it.
void addButton(Game& game, AlertPanel& panel, int index, const std::string& caption, double x,
               double y, double w) {
    const bool isDefault = index == panel.defaultButton;
    NodePtr plate = newRoundedRect(&panel, x, y, w, kButtonH, 7);
    plate->name = "alertpanel.button" + std::to_string(index);
    const Color fill = isDefault ? kDefaultFill : kOtherFill;
    const Color pressed = isDefault ? kDefaultPressed : kOtherPressed;
    plate->tint = fill;
    auto text = newText(game.res(), &panel, caption, x, y, isDefault ? kBoldFont : kFont,
                        kCaptionSize, 0, TextAlign::Center);
    text->name = plate->name + ".caption";
    text->tint = isDefault ? Color::rgb(255, 255, 255) : kInk;
    scaleToUniformBox(text.get(), w - 12);

    Game* g = &game;
    NodeRef plateRef = plate;
    std::weak_ptr<AlertPanel> panelRef =
        std::static_pointer_cast<AlertPanel>(panel.shared_from_this());
    plate->isFocusable = true;
    plate->isSafeChoice = isDefault;
    plate->focusLabel = caption;
    plate->setTouchListener([g, plateRef, panelRef, index, fill, pressed](const TouchEvent& e) {
        auto p = plateRef.lock();
        if (!p) return true;
        const bool over = inside(*p, e.x, e.y);
        switch (e.phase) {
            case TouchPhase::Began:
                g->stage().setFocus(p.get(), e.id);
                p->tint = pressed;
                break;
            case TouchPhase::Moved:
                p->tint = over ? pressed : fill;
                break;
            case TouchPhase::Ended:
                p->tint = fill;
                g->stage().setFocus(nullptr, e.id);
                if (over && !panelRef.expired()) pressAlertButton(*g, index);
                break;
            case TouchPhase::Cancelled:
                p->tint = fill;
                break;
        }
        return true;
    });
}

void build(Game& game, AlertPanel& panel, const AlertRequest& alert) {
    const DeviceProfile& d = game.device;
    // The dimming plate takes every touch, so nothing under the alert reacts.
    NodePtr dim = newRect(&panel, d.cx, d.cy, d.sw, d.sh);
    dim->name = "alertpanel.dim";
    dim->tint = Color::rgb(0, 0, 0, 100);
    dim->isHitTestable = true;
    dim->setTouchListener([](const TouchEvent&) { return true; });
    NodePtr box = newRoundedRect(&panel, d.cx, d.cy, kWidth, 10, kRadius);
    box->name = "alertpanel.box";
    box->tint = kPanelFill;
    box->strokeColor = kPanelEdge;
    box->strokeWidth = 1;

    // Texts first, to know the height; everything is laid out from a top edge at 0 and
    // moved into place below.
    std::vector<NodePtr> laid;
    double y = kPad;
    auto addText = [&](const std::string& s, const char* font, double size, const char* name) {
        if (s.empty()) return;
        auto t = newText(game.res(), &panel, s, d.cx, 0, font, size, kTextW, TextAlign::Center);
        t->name = name;
        t->tint = kInk;
        t->anchorY = 0;
        t->y = y;
        y += t->height() + 6;
        laid.push_back(t);
    };
    addText(alert.title, kBoldFont, kTitleSize, "alertpanel.title");
    addText(alert.message, kFont, kMessageSize, "alertpanel.message");
    y += kPad - 6;

    // Two buttons share a row, as a dialog shows them; more are stacked.
    const int n = static_cast<int>(alert.buttons.size());
    panel.buttonCount = n;
    // An alert naming no button of its own as safe gets its first.
    panel.defaultButton = n == 0                                           ? 0
                          : alert.safeButton >= 1 && alert.safeButton <= n ? alert.safeButton
                                                                           : 1;
    const bool row = n <= 2;
    const double rowW = row && n == 2 ? (kTextW - kButtonGap) / 2 : kTextW;
    const double left = d.cx - kTextW / 2;
    for (int i = 0; i < n; ++i) {
        const double bx = row ? left + rowW / 2 + i * (rowW + kButtonGap) : d.cx;
        const double by = y + kButtonH / 2 + (row ? 0 : i * (kButtonH + kButtonGap));
        addButton(game, panel, i + 1, alert.buttons[static_cast<size_t>(i)], bx, by, rowW);
    }
    if (n > 0) y += row ? kButtonH : n * kButtonH + (n - 1) * kButtonGap;
    y += kPad;

    const double top = d.cy - y / 2;
    box->contentHeight = y;
    for (auto& c : panel.children())
        if (c != dim && c != box) c->y += top;
}

}  // namespace

AlertPanel* shownAlertPanel(Game& game) {
    const auto& kids = game.stage().root().children();
    for (size_t i = kids.size(); i-- > 0;)
        if (auto* p = dynamic_cast<AlertPanel*>(kids[i].get()); p && !p->isRemoved()) return p;
    return nullptr;
}

bool presentAlert(Game& game, const AlertRequest* alert) {
    if (AlertPanel* old = shownAlertPanel(game)) old->removeSelf();
    if (!alert) return true;
    auto panel = std::make_shared<AlertPanel>();
    panel->name = "alertpanel";
    // Modal from its first frame: touches find the panel while it is still fading in.
    panel->isHitTestable = true;
    // Above every layer, the splash and the loader included, and above every layer made while
    // it is open (a promotion, the rating prompt): an alert waits for an answer.
    panel->staysOnTop = true;
    game.stage().root().insert(panel);
    build(game, *panel, *alert);
    game.rt.announce(alert->title.empty() ? alert->message : alert->title + ". " + alert->message);
    animateAlpha(game, panel.get(), kFadeMs, 1, 0);
    return true;
}

bool pressAlertButton(Game& game, int index) {
    AlertPanel* panel = shownAlertPanel(game);
    if (!panel || panel->answered || index < 0 || index > panel->buttonCount) return false;
    if (!game.services.alerts || !game.services.alerts->answer(index)) return false;
    panel->answered = true;
    return true;
}

bool alertPanelKey(Game& game, const KeyEvent& e) {
    AlertPanel* panel = shownAlertPanel(game);
    if (!panel) return false;
    if (e.repeat) return true;
    if (e.key == "return") pressAlertButton(game, panel->defaultButton);
    if (e.key == "escape") pressAlertButton(game, 0);
    return true;
}

}  // namespace kb
