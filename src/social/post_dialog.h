#pragma once

// The post dialog: a modal panel in which the player edits a message before it is posted. It
// slides in from above with its text box holding the message and the keyboard focus; Post
// sends the box's text once and closes, Cancel and Escape close without posting. Either way the
// dialog ends once: with the text sent, or with a word that it closed without a post (so a
// share button waiting for the outcome can be pressed again).

#include <functional>
#include <string>

#include "core/social_gateway.h"
#include "social/social_panel.h"
#include "toolkit/text_box.h"

namespace kb {

struct Game;

// Children by name: "postdialog.plate" (the dimming plate that takes every touch) and
// "postdialog.sheet" (what slides) holding "postdialog.panel", "postdialog.cancel",
// "postdialog.post" and the text box "postdialog.text".
class PostDialog : public SocialPanel {
  public:
    void escape() override { cancel(); }
    bool key(const KeyEvent& e) override;
    // Sends the text box's text (once: the dialog then closes and takes no more presses).
    void post();
    // Closes without sending; `closedWithoutPost` hears of it.
    void cancel();
    // The text as the player left it.
    std::string message() const;

    std::function<void(const std::string&)> send;
    std::function<void()> closedWithoutPost;
    NodeRef plate, sheet;
    std::weak_ptr<TextBox> box;
    // Taken when the dialog opens: the sheet fades instead of sliding.
    bool reducedMotion = false;

  private:
    void close();
};

// Opens the dialog for `post`'s message; `send` gets the edited text when the player posts,
// `closedWithoutPost` runs when the player closes it without posting. While a dialog is open
// another is not opened (the first one's player is still editing): that one ends at once as
// closed without a post.
void showPostDialog(Game& game, const FbPostMessage& post,
                    std::function<void(const std::string&)> send,
                    std::function<void()> closedWithoutPost = {});

// The dialog that is open (not closing), or nullptr.
PostDialog* shownPostDialog(Game& game);

}  // namespace kb
