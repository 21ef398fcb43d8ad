#pragma once

// The phone's own message composers: a tweet and a text message. The game hands a composer a
// prepared text; the player finishes and sends it there. The game learns only whether the
// composer could be shown and, later, how the player left it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

class UrlOpener;

// How the player left a composer: "sent", "cancelled" or "failed".
inline constexpr const char* kComposerSent = "sent";
inline constexpr const char* kComposerCancelled = "cancelled";
inline constexpr const char* kComposerFailed = "failed";

using ComposerListener = std::function<void(const std::string& action)>;

class Composers {
  public:
    virtual ~Composers() = default;
    // Shows the Twitter composer with `message` and `links`. False when no Twitter composer can
    // be shown: the listener never runs. Otherwise the listener gets the outcome once, later.
    virtual bool showTwitter(const std::string& message, const std::vector<std::string>& links,
                             ComposerListener listener) = 0;
    // Shows the SMS composer with `body`; false (listener never runs) when there is none.
    virtual bool showSms(const std::string& body, ComposerListener listener) = 0;
    // Delivers outcomes that are due. Called once a frame; never blocks.
    virtual void poll() {}
    // True while an outcome waits for the next poll, so the frame loop must not sleep.
    virtual bool busy() const { return false; }
};

// The Twitter web intent for `message` and `links`: "https://twitter.com/intent/tweet?text=…&
// url=…" with both parts percent-encoded. The first link is the url parameter; any further
// links follow the message in the text.
std::string twitterIntentUrl(const std::string& message, const std::vector<std::string>& links);

// The desktop's composers. Twitter is the web intent opened through `urls` (which must outlive
// them); the desktop cannot see what the player does in the browser, so the outcome is "sent"
// at the next poll once the browser took the link. There is no SMS composer.
std::unique_ptr<Composers> createDesktopComposers(UrlOpener& urls);

// The headless composers, driven by tests and the harness's script. A shown composer stays open
// until finish() ends it; a channel made unavailable shows nothing.
class ScriptedComposers final : public Composers {
  public:
    struct Shown {
        std::string channel;  // "twitter" or "sms"
        std::string text;     // the message or body
        std::vector<std::string> links;
    };

    bool showTwitter(const std::string& message, const std::vector<std::string>& links,
                     ComposerListener listener) override;
    bool showSms(const std::string& body, ComposerListener listener) override;

    // Script. `channel` is "twitter" or "sms".
    void setAvailable(const std::string& channel, bool available);
    // Ends the oldest open composer of `channel` with `action`, at once; false when none is open.
    bool finish(const std::string& channel, const std::string& action);
    std::size_t openCount(const std::string& channel) const;

    std::vector<Shown> shown;                  // every composer shown, in order
    std::function<void(const Shown&)> onShow;  // mirrors `shown`

  private:
    bool show(Shown what, ComposerListener listener);
    bool twitterAvailable_ = true, smsAvailable_ = true;
    std::vector<std::pair<std::string, ComposerListener>> open_;
};

}  // namespace kb
