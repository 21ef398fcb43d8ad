/*
 * Shows the address and code of a device log-in on a sheet over a dimmed screen and lets the
 * player give the log-in up. showDeviceCodePanel removes an older panel, fills in the prompt and
 * then builds the nodes from it. Closing can start from the cancel button, from Escape or from the
 * network's hide hook, and these may overlap, so cancel guards itself against running twice. The
 * panel is found again through its type among the stage root's children.
 */
#include "social/device_code_panel.h"

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/scaling.h"
#include "toolkit/text_layout.h"

namespace kb {

namespace {

constexpr double kWidth = 260, kHeight = 230;
constexpr double kFadeMs = 300;

bool isWebAddress(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

void build(Game& game, DeviceCodePanel& panel) {
    const DeviceProfile& d = game.device;
    NodePtr dim = newRect(&panel, d.cx, d.cy, d.sw, d.sh);
    dim->name = "devicecode.dim";
    dim->tint = Color::rgb(0, 0, 0, 128);
    // The dim covers the screen and takes the touches that land on it, so the game below does not
    // react while the panel is open.
    dim->isHitTestable = true;
    dim->setTouchListener([](const TouchEvent&) { return true; });

    NodePtr sheet = newGroup(&panel);
    sheet->name = "devicecode.sheet";
    sheet->x = d.cx;
    sheet->y = d.cy;
    NodePtr plate = createInfoPlate(game, kWidth, kHeight);
    sheet->insert(plate);
    // Solid, unlike the chooser's plate: the code must read clearly over any screen.
    plate->tint = Color::rgb(24, 26, 32);
    plate->alpha = 1;

    const std::string& appFont = game.options.tables().appFont;
    // The rows are placed from here. With a height of 230 this is -125, which puts the title at
    // -97, the step at -53, the address at -11, the code at 40 and the cancel button at 93.
    const double top = -kHeight / 2 - 10;
    auto title = newText(game.res(), sheet.get(), game.lang->get("fb_device_title"), 0, top + 28,
                         appFont, 24, 0, TextAlign::Center);
    title->name = "devicecode.title";
    scaleToUniformBox(title.get(), kWidth);
    auto step = newText(game.res(), sheet.get(), game.lang->get("fb_device_step"), 0, top + 72,
                        "system", 13, kWidth - 10, TextAlign::Center);
    step->name = "devicecode.step";
    step->alpha = 0.85;

    auto address = newText(game.res(), sheet.get(), panel.prompt.address, 0, top + 114,
                           "system-bold", 15, 0, TextAlign::Center);
    address->name = "devicecode.address";
    address->tint = Color::rgb(130, 185, 255);
    scaleToUniformBox(address.get(), kWidth);
    const std::string url = panel.prompt.address;
    Game* g = &game;
    if (isWebAddress(url)) address->isFocusable = true;
    address->setTouchListener([g, url](const TouchEvent& e) {
        if (e.phase == TouchPhase::Ended && g->services.urls) g->services.urls->openURL(url);
        return true;
    });

    NodePtr code = boxedText(game, panel.prompt.code, appFont, 34, Color::rgb(0, 0, 0),
                             Color::rgb(255, 255, 255), 8, 3, 18);
    code->name = "devicecode.code";
    code->x = 0;
    code->y = top + 165;
    sheet->insert(code);
    scaleToUniformBox(code.get(), kWidth);

    // Weak, because the button belongs to the panel: a strong pointer in its callback would form a
    // cycle and keep a removed panel alive.
    std::weak_ptr<Node> self = panel.weak_from_this();
    addPanelButton(game, *sheet, "devicecode.cancel", "uiCancelar.png", "fbalert_cancel", 0,
                   top + 218, [self] {
                       if (auto p = std::static_pointer_cast<DeviceCodePanel>(self.lock()))
                           p->cancel();
                   });
}

}  // namespace

// `closing` is set before the network is told, so a second tap or an Escape that arrives during
// cancelLogin returns at once.
void DeviceCodePanel::cancel() {
    if (closing) return;
    closing = true;
    // Hiding the panel may drop the last hold on it while this runs.
    NodePtr keep = shared_from_this();
    // The network ends the log-in as failed and hides the panel through its hook; should it
    // not, the panel goes anyway.
    if (game_.services.social) game_.services.social->cancelLogin();
    // Skipped when the network's hook has already removed the panel during cancelLogin.
    if (!isRemoved()) removeSelf();
}

// Searches from the last child to the first, so the newest panel is found first; one already
// marked as removed does not count.
DeviceCodePanel* shownDeviceCodePanel(Game& game) {
    const auto& kids = game.stage().root().children();
    for (std::size_t i = kids.size(); i-- > 0;)
        if (auto* p = dynamic_cast<DeviceCodePanel*>(kids[i].get()); p && !p->isRemoved()) return p;
    return nullptr;
}

void showDeviceCodePanel(Game& game, const DeviceCodePrompt& prompt) {
    hideDeviceCodePanel(game);
    auto panel = std::make_shared<DeviceCodePanel>(game);
    panel->name = "devicecode";
    // Must be set before build, which copies the address and code into the text nodes.
    panel->prompt = prompt;
    panel->isHitTestable = true;
    insertSocialPanel(game, panel);
    build(game, *panel);
    animateAlpha(game, panel.get(), kFadeMs, 1, 0);
    // The log line names the address only; the code stays out of it.
    game.print("social: the log-in waits for its code to be entered at " + prompt.address);
}

// Removes one panel per pass until the search finds none, which also clears several at once.
void hideDeviceCodePanel(Game& game) {
    while (DeviceCodePanel* p = shownDeviceCodePanel(game)) p->removeSelf();
}

}  // namespace kb
