#include "promo/promotions.h"

#include <algorithm>
#include <tuple>

#include "core/game.h"
#include "core/picture_fetch.h"
#include "platform/file_writer.h"
#include "promo/promo_screen.h"
#include "toolkit/analytics.h"
#include "toolkit/json_files.h"
#include "toolkit/modal_queue.h"

namespace kb {

namespace {

constexpr const char* kCacheFile = "pc.cfg";
// The modal queue's keys of promotions start so.
const std::string kModalKey = "promo:";

// A missing entry means the same as an explicit "none" or "hide".
bool isNoPromotion(const std::optional<std::string>& id) {
    return !id || *id == "none" || *id == "hide";
}

}  // namespace

std::filesystem::path promoImagePath(const Game& game) {
    return game.paths.documents / "p.png";
}

bool Promotions::promoImageIsShown() const {
    // One waiting for its turn counts: a repeat check must not queue it again.
    if (game_.modals && game_.modals->holds(kModalKey, true)) return true;
    return std::any_of(layers_.begin(), layers_.end(), [](const NodeRef& r) {
        auto l = r.lock();
        return l && !l->isRemoved();
    });
}

void Promotions::track(const std::string& action, const std::string& category) {
    trackEvent(game_, action, category);
}

std::string Promotions::gameCode() const {
    return game_.options.tables().quorvelID;
}

long long Promotions::campaignFrequency(const promo::Json& doc, const std::string& campaign) const {
    const promo::Json* f = field(doc, "campaignfrequency", JsonKind::map);
    if (!f) return promo::kCampaignFrequencyDefault;
    return wholeNumericField(*f, campaign, 1, promo::kFrequencyMax)
        .value_or(promo::kCampaignFrequencyDefault);
}

std::optional<std::vector<std::string>> Promotions::campaignList(
    const promo::Json& doc, const std::string& campaign) const {
    const promo::Json* campaigns = field(doc, "campaigns", JsonKind::map);
    if (!campaigns) return std::nullopt;
    auto it = campaigns->find(campaign);
    if (it == campaigns->end() || !it->is_array()) return std::nullopt;
    // Entries that are not texts are skipped, so the others keep their turns.
    std::vector<std::string> ids;
    for (const auto& v : *it)
        if (v.is_string()) ids.push_back(v.get<std::string>());
    return ids;
}

bool Promotions::onNewDocument(const promo::Json& doc) {
    const std::string code = gameCode(), language = game_.language;
    const promo::Json* campaignPairs = field(doc, "campaignpairs", JsonKind::map);
    auto campaign = campaignPairs ? lookupText(*campaignPairs, code, language) : std::nullopt;
    if (campaign) {
        state_ = {};
        state_.array = doc;
        state_.campaign = campaign;
        state_.repeat.frequency = campaignFrequency(doc, *campaign);
        state_.currentCampaignRound = 1;
        state_.repeat.counter = *state_.repeat.frequency;
        track("campaignsaved", "promoalertdebug");
        state_.theCampaign = campaignList(doc, *campaign);
        if (!state_.theCampaign) {
            track("noarrayforcampaign", "promoalertdebug");
            return true;
        }
        // The counter equals the frequency, so this shows the campaign's first promotion.
        repeatCheck();
        return true;
    }

    auto current = promo::promoPairsEntry(doc, code, language);
    if (isNoPromotion(current)) {
        track("cancel_currentisHide");
        return false;
    }
    const promo::Json* record = promo::promotionRecord(doc, *current);
    if (!record) {
        track("cancel_noimagespecified");
        return false;
    }
    const std::optional<long long> frequency = promo::frequencyOf(*record);
    if (frequency) {
        state_ = {};
        state_.array = doc;
        state_.current = current;
        state_.repeat.frequency = frequency;
        state_.repeat.counter = *frequency;
        state_.currentCampaignRound = 1;
        track("frequencyexists", "promoalertdebug");
    }
    // Only a promotion that repeats is kept for later checks.
    if (textField(*record, "displayfor") == "free") return frequency.has_value();
    // The show after a fetch does not advance the counter.
    downloadAndShow(*record, nullptr);
    return frequency.has_value();
}

void Promotions::repeatCheck() {
    if (promoImageIsShown()) return;
    const std::string code = gameCode(), language = game_.language;
    if (state_.array && state_.repeat.frequency) {
        if (state_.repeat.due()) {
            if (state_.campaign) {
                campaignStep();
            } else {
                // Selected again with the language of this moment; the picture is whatever
                // "p.png" holds.
                auto current = promo::promoPairsEntry(*state_.array, code, language);
                const promo::Json* record = isNoPromotion(current)
                                                ? nullptr
                                                : promo::promotionRecord(*state_.array, *current);
                if (record) show(*record, "general");
            }
        }
        state_.repeat.advance();
        return;
    }

    // The first check of a run that finds no new document rebuilds the state from the cache.
    // What the cycle last kept, even while its write is still on its way to the disk.
    auto text = readFile(game_.services.files.get(), game_.paths.documents / kCacheFile);
    if (!text) return;
    auto cached = getJson(game_, *text, true);
    if (!cached || !cached->is_object()) return;
    auto current = promo::promoPairsEntry(*cached, code, language);
    const promo::Json* record =
        isNoPromotion(current) ? nullptr : promo::promotionRecord(*cached, *current);
    if (!record) return;
    auto frequency = promo::frequencyOf(*record);
    if (!frequency) return;
    state_ = {};
    state_.array = *cached;
    state_.repeat.frequency = frequency;
    state_.repeat.counter = 1;
    state_.current = current;
    const promo::Json* campaignPairs = field(*cached, "campaignpairs", JsonKind::map);
    state_.campaign = campaignPairs ? lookupText(*campaignPairs, code, language) : std::nullopt;
    if (state_.campaign) {
        state_.repeat.frequency = campaignFrequency(*cached, *state_.campaign);
        state_.theCampaign = campaignList(*cached, *state_.campaign);
        if (state_.theCampaign) campaignStep();
    } else {
        const promo::Json* shownRecord = promo::promotionRecord(*state_.array, *current);
        show(*shownRecord, textField(*shownRecord, "current").value_or("general"));
    }
    state_.repeat.advance();
}

void Promotions::campaignStep() {
    if (!state_.currentCampaignRound) state_.currentCampaignRound = 1;
    const int position = *state_.currentCampaignRound;
    const std::vector<std::string>& ids = *state_.theCampaign;
    const promo::Json* record =
        position >= 1 && position <= static_cast<int>(ids.size())
            ? promo::promotionRecord(*state_.array, ids[static_cast<size_t>(position - 1)])
            : nullptr;
    if (!record) {
        track("cancel_noimagespecified");
        return;
    }
    std::weak_ptr<Promotions> self = weak_from_this();
    const size_t length = ids.size();
    // The position moves only after a show; a failed download keeps it for the next turn.
    downloadAndShow(*record, [self, position, length] {
        auto p = self.lock();
        if (!p || !p->state_.theCampaign) return;
        p->state_.currentCampaignRound = position >= static_cast<int>(length) ? 1 : position + 1;
    });
}

namespace {

// The size the picture of `record` is drawn at, in points, for decoding it no larger than that.
std::pair<double, double> drawnSize(Game& game, const promo::Json& record) {
    const auto s = promoShowFor(game, record, "", promoImagePath(game));
    if (!s) return {game.device.sw, game.device.sh};
    if (s->style == "big") return {game.device.sw, game.device.sh};
    if (s->style == "top" || s->style == "bottom") return {game.device.sw, s->h};
    return {s->w, s->h};
}

}  // namespace

void Promotions::downloadAndShow(const promo::Json& record, std::function<void()> shown) {
    auto url = localizedText(record, "image", game_.language);
    if (!url || url->empty()) {
        game_.print("promo: no picture to download (none named)");
        track("imagedownload_failed");
        return;
    }
    PictureFetch fetch;
    fetch.url = *url;
    fetch.file = promoImagePath(game_);
    std::tie(fetch.drawnW, fetch.drawnH) = drawnSize(game_, record);
    std::weak_ptr<Promotions> self = weak_from_this();
    promo::Json kept = record;
    PictureFetchCall call =
        game_.pictures().fetch(std::move(fetch), [self, kept, shown](const PictureFetched& r) {
            auto p = self.lock();
            if (!p) return;
            if (!r.picture) {
                p->game_.print("promo: picture download failed: " + r.why);
                p->track("imagedownload_failed");
                return;
            }
            p->showNow(kept, textField(kept, "current").value_or("general"));
            if (shown) shown();
        });
    // Answers that arrived after their request finished need no holder any more.
    std::erase_if(downloads_, [](const PictureFetchCall& c) { return !c.pending(); });
    downloads_.push_back(std::move(call));
}

void Promotions::show(const promo::Json& record, const std::string& id) {
    // "p.png" as last downloaded, decoded off the frame (at once when it is decoded already).
    PictureRequest request;
    request.path = promoImagePath(game_).string();
    std::tie(request.drawnW, request.drawnH) = drawnSize(game_, record);
    std::weak_ptr<Promotions> self = weak_from_this();
    promo::Json kept = record;
    std::erase_if(decodes_, [](const PictureCall& c) { return !c.pending(); });
    decodes_.push_back(game_.res().requestPicture(
        std::move(request),
        [self, kept, id](std::optional<TextureInfo> picture, const std::string& why) {
            auto p = self.lock();
            if (!p) return;
            if (!picture) {
                p->game_.print("promo: cannot show the promotion, its picture: " + why);
                return;
            }
            p->showNow(kept, id);
        }));
}

void Promotions::showNow(const promo::Json& record, const std::string& id) {
    auto s = promoShowFor(game_, record, id, promoImagePath(game_));
    if (!s) return;
    // One modal at a time: the promotion waits for an open alert or prompt to close.
    Modal m;
    m.key = kModalKey + s->id + "\x1f" + s->style + "\x1f" + s->link;
    // A banner leaves the puzzle under it playable; the other styles cover the screen.
    m.takesEveryKey = s->style != "top" && s->style != "bottom";
    std::weak_ptr<Promotions> self = weak_from_this();
    Game* g = &game_;
    auto layer = std::make_shared<NodeRef>();
    m.open = [self, g, show = *s, layer]() -> NodeRef {
        auto p = self.lock();
        if (!p) return {};
        *layer = showPromotion(*g, show);
        if (layer->expired()) return {};
        std::erase_if(p->layers_, [](const NodeRef& r) {
            auto l = r.lock();
            return !l || l->isRemoved();
        });
        p->layers_.push_back(*layer);
        return *layer;
    };
    m.escape = [g, layer] { closePromotion(*g, *layer); };
    modalQueue(game_).request(std::move(m));
}

}  // namespace kb
