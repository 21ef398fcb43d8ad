/*
 * Runs the sheet on which a player edits a post. showPostDialog() gives the two callbacks to a new
 * dialog, puts it on the stage through insertSocialPanel() and builds plate, sheet, buttons and
 * text box inside it. post() and cancel() take the callbacks out, run close() and then call at
 * most one of them, so the outcome is told once. close() sets `closing`, which shuts out further
 * presses and keys, while the node itself stays on the stage until the plate has faded. The dialog
 * holds its parts weakly, and the button and tween callbacks hold the dialog weakly, so each use
 * locks first.
 */
#include "social/post_dialog.h"

#include "core/game.h"

namespace kb {

namespace {

constexpr double kPanelW = 322.5, kPanelH = 198.5;
constexpr double kPanelY = 130;  // the panel's centre, clear of a phone's keyboard below
constexpr double kSlideMs = 1000, kFadeMs = 300;

// Where the sheet starts and ends its slide: the panel two of its heights above the screen.
constexpr double kAboveY = -2 * kPanelH - kPanelY;

}  // namespace

bool PostDialog::key(const KeyEvent& e) {
    auto b = box.lock();
    return b && !closing && b->handleKey(e);
}

std::string PostDialog::message() const {
    auto b = box.lock();
    return b ? b->text() : "";
}

void PostDialog::post() {
    if (closing) return;
    // The text is read and the callback taken out before close(), and `send` runs last. By then
    // `closing` is set and shownPostDialog() passes over this dialog, so the callback may open
    // another one at once.
    const std::string text = message();
    auto sendNow = std::move(send);
    // A moved-from std::function has an unspecified state, so the member is emptied explicitly.
    send = nullptr;
    closedWithoutPost = nullptr;
    close();
    if (sendNow) sendNow(text);
}

void PostDialog::cancel() {
    if (closing) return;
    auto closed = std::move(closedWithoutPost);
    send = nullptr;
    closedWithoutPost = nullptr;
    close();
    if (closed) closed();
}

void PostDialog::close() {
    closing = true;
    if (auto b = box.lock()) {
        b->blur();
        b->isVisible = false;
    }
    if (auto s = sheet.lock()) {
        // When the player closes early the opening tween is still running and would pull y or
        // alpha back the other way.
        s->cancelTweens();
        if (reducedMotion)
            s->tween(TweenParams{kFadeMs, 0, Easing::Linear, TweenProps{.alpha = 0}, {}});
        else
            s->tween(TweenParams{kSlideMs, 0, Easing::OutExpo, TweenProps{.y = kAboveY}, {}});
    }
    // The plate's fade decides how long a closing dialog lives: after 300 ms the whole node goes,
    // sheet included, though the slide is set for 1000 ms. With the usual OutExpo curve the slide
    // has by then covered 1 - 2^-3 = 87.5 % of its way, about 461 of 527, and the panel is already
    // above the screen.
    if (auto p = plate.lock()) {
        p->cancelTweens();
        std::weak_ptr<Node> self = weak_from_this();
        p->tween(TweenParams{kFadeMs, 0, Easing::Linear, TweenProps{.alpha = 0}, [self] {
                                 if (auto d = self.lock()) d->removeSelf();
                             }});
    } else {
        // With no plate there is no fade to wait for, so the dialog must leave here or it would
        // stay on the stage.
        removeSelf();
    }
}

PostDialog* shownPostDialog(Game& game) {
    const auto& kids = game.stage().root().children();
    // Goes from the last child to the first. The index is tested before it is lowered, so an empty
    // list ends the loop at once. A dialog that is fading out is still a child, hence the test of
    // `closing`.
    for (std::size_t i = kids.size(); i-- > 0;)
        if (auto* p = dynamic_cast<PostDialog*>(kids[i].get()); p && !p->isRemoved() && !p->closing)
            return p;
    return nullptr;
}

void showPostDialog(Game& game, const FbPostMessage& post,
                    std::function<void(const std::string&)> send,
                    std::function<void()> closedWithoutPost) {
    if (shownPostDialog(game)) {
        game.print("social: a post dialog is open already; " + post.id + " is not shown");
        // Runs before showPostDialog() returns, so a caller must be ready for the callback during
        // its own call. The refused post's `send` is dropped uncalled.
        if (closedWithoutPost) closedWithoutPost();
        return;
    }
    const DeviceProfile& d = game.device;
    auto dialog = std::make_shared<PostDialog>();
    dialog->name = "postdialog";
    dialog->isHitTestable = true;
    dialog->send = std::move(send);
    dialog->closedWithoutPost = std::move(closedWithoutPost);
    dialog->reducedMotion = game.options.reducedMotion;
    insertSocialPanel(game, dialog);

    NodePtr plate = newRect(dialog.get(), d.cx, d.cy, d.sw, d.sh);
    plate->name = "postdialog.plate";
    plate->tint = Color::rgb(0, 0, 0);
    plate->alpha = 0;
    plate->isHitTestable = true;
    plate->setTouchListener([](const TouchEvent&) { return true; });
    plate->tween(TweenParams{kFadeMs, 0, Easing::Linear, TweenProps{.alpha = 0.5}, {}});
    dialog->plate = plate;

    NodePtr sheet = newGroup(dialog.get());
    sheet->name = "postdialog.sheet";
    // Under reduced motion the sheet fades in and out in place, over the slide's time.
    const bool still = game.options.reducedMotion;
    // The offset moves everything on the sheet together: kAboveY is -2 * 198.5 - 130 = -527, which
    // puts the panel's centre at 130 - 527 = -397 and its lower edge near -298.
    sheet->y = still ? 0 : kAboveY;
    if (still) sheet->alpha = 0;
    dialog->sheet = sheet;
    NodePtr panel = newImageRect(game.res(), sheet.get(), "uiFacebook.png", kPanelW, kPanelH);
    if (!panel) {
        // Without its picture the dialog still shows a white sheet to write on.
        panel = newRoundedRect(sheet.get(), 0, 0, kPanelW, kPanelH, 10);
        panel->tint = Color::rgb(246, 247, 251);
    }
    panel->name = "postdialog.panel";
    panel->x = d.cx;
    panel->y = kPanelY;

    std::weak_ptr<Node> self = dialog;
    // Turns a member function into a button callback. The dialog is locked at the press, so a
    // press that comes after its removal does nothing.
    auto on = [self](void (PostDialog::*what)()) {
        return [self, what] {
            if (auto p = std::static_pointer_cast<PostDialog>(self.lock())) ((*p).*what)();
        };
    };
    // Both buttons are centred at 130 - 77 = 53 and, being 31.5 high, span 37.25 to 68.75, just
    // inside the panel's top edge at 30.75.
    addPanelButton(game, *sheet, "postdialog.cancel", "uiCancelar.png", "fbalert_cancel",
                   d.cx - 115, kPanelY - 77, on(&PostDialog::cancel));
    addPanelButton(game, *sheet, "postdialog.post", "uiEnviar.png", "fbalert_post", d.cx + 119,
                   kPanelY - 77, on(&PostDialog::post));

    TextBoxStyle style;
    style.width = 300;
    style.height = 130;
    style.font = "system";
    style.size = 16;
    style.inset = 5;  // clear of the panel's rounded writing area
    auto box = createTextBox(game, sheet.get(), 10, kPanelY - 50, post.message, style);
    box->name = "postdialog.text";
    dialog->box = box;
    box->focus();

    std::weak_ptr<TextBox> boxRef = box;
    TweenProps in{.y = 0};
    if (still) in = TweenProps{.alpha = 1};
    // The box took its place while the sheet was still above the screen, so it is told once the
    // sheet has arrived.
    sheet->tween(TweenParams{kSlideMs, 0, still ? Easing::Linear : Easing::OutExpo, in, [boxRef] {
                                 if (auto b = boxRef.lock()) b->moved();
                             }});
}

}  // namespace kb
