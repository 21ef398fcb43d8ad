/*
 * Hands messages to a composer and later tells a listener how it went. The desktop version opens a
 * prefilled tweet in the browser and reports it as sent on the next poll(). The scripted version
 * opens nothing: it records what was shown and keeps each listener until finish() supplies the
 * result. In both, a show call that returns false drops its listener without calling it.
 */
#include "platform/composers.h"

#include <utility>

#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/system_services.h"

namespace kb {

// The tweet's address has one field for a link, so the first link goes there and the others join
// the text. Message "Hi" with links A and B gives the text "Hi B" and the url A.
std::string twitterIntentUrl(const std::string& message, const std::vector<std::string>& links) {
    std::string text = message;
    for (std::size_t i = 1; i < links.size(); ++i) text += " " + links[i];
    std::string url = "https://twitter.com/intent/tweet?text=" + urlEncode(text);
    if (!links.empty()) url += "&url=" + urlEncode(links.front());
    return url;
}

namespace {

class DesktopComposers final : public Composers {
  public:
    explicit DesktopComposers(UrlOpener& urls) : urls_(urls) {}

    bool showTwitter(const std::string& message, const std::vector<std::string>& links,
                     ComposerListener listener) override {
        if (!urls_.openURL(twitterIntentUrl(message, links))) {
            logLine("composers: the browser did not take the tweet");
            return false;
        }
        // Queued rather than called here, so the listener never runs inside showTwitter().
        due_.push_back(std::move(listener));
        return true;
    }
    bool showSms(const std::string&, ComposerListener) override { return false; }

    void poll() override {
        // Taken out first: a listener may show another composer.
        auto due = std::exchange(due_, {});
        for (auto& listener : due)
            if (listener) listener(kComposerSent);
    }
    bool busy() const override { return !due_.empty(); }

  private:
    // Held by reference, so the opener must outlive the composers.
    UrlOpener& urls_;
    std::vector<ComposerListener> due_;
};

}  // namespace

std::unique_ptr<Composers> createDesktopComposers(UrlOpener& urls) {
    return std::make_unique<DesktopComposers>(urls);
}

bool ScriptedComposers::showTwitter(const std::string& message,
                                    const std::vector<std::string>& links,
                                    ComposerListener listener) {
    return show({"twitter", message, links}, std::move(listener));
}

bool ScriptedComposers::showSms(const std::string& body, ComposerListener listener) {
    return show({"sms", body, {}}, std::move(listener));
}

bool ScriptedComposers::show(Shown what, ComposerListener listener) {
    // Any channel other than "twitter" follows the SMS switch.
    if (!(what.channel == "twitter" ? twitterAvailable_ : smsAvailable_)) return false;
    shown.push_back(what);
    // Runs before the composer joins open_, so a finish() call made from onShow does not find this
    // one yet.
    if (onShow) onShow(shown.back());
    open_.emplace_back(what.channel, std::move(listener));
    return true;
}

void ScriptedComposers::setAvailable(const std::string& channel, bool available) {
    (channel == "twitter" ? twitterAvailable_ : smsAvailable_) = available;
}

// Finishes the oldest open composer of the channel: with two tweets open, the first call answers
// the first tweet. Returns false when none is open.
bool ScriptedComposers::finish(const std::string& channel, const std::string& action) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->first != channel) continue;
        // Out of the list before it runs: the listener may open the next composer.
        ComposerListener listener = std::move(it->second);
        open_.erase(it);
        if (listener) listener(action);
        // Leaves the loop at once, because the erase and anything the listener opens invalidate
        // the iterator.
        return true;
    }
    return false;
}

std::size_t ScriptedComposers::openCount(const std::string& channel) const {
    std::size_t n = 0;
    for (const auto& [c, l] : open_) n += c == channel;
    return n;
}

}  // namespace kb
