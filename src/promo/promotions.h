#pragma once

// Promotions: what the game does with the promotions document once the remote configuration
// cycle has fetched it. A new document shows its promotion (or starts its campaign) at once;
// a promotion or campaign with a frequency is repeated at every N-th later check, from memory
// or, after a restart, from the cached document "pc.cfg". Pictures are downloaded to "p.png".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/picture_fetch.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "promo/promo_fields.h"
#include "promo/repeat_schedule.h"

namespace kb {

struct Game;

// The repeat state (promo_opt): empty until a document with a frequency or a campaign is seen.
struct PromoRepeatState {
    std::optional<promo::Json> array;                     // the document in use
    std::optional<std::string> campaign;                  // the selected campaign, if any
    std::optional<std::string> current;                   // the selected promotion id, if any
    promo::RepeatSchedule repeat;                         // no cap: a promotion repeats without end
    std::optional<int> currentCampaignRound;              // 1-based position in theCampaign
    std::optional<std::vector<std::string>> theCampaign;  // the campaign's ids, in show order
};

class Promotions : public std::enable_shared_from_this<Promotions> {
  public:
    explicit Promotions(Game& game) : game_(game) {}

    // Step 6 of a check: the document `doc` (an object with a new date) selects a campaign or
    // a promotion, which is shown now (after its picture downloaded) unless it says
    // "displayfor": "free". A campaign, or a promotion with a frequency, becomes the repeat
    // state; true then, as its raw text is to be kept in "pc.cfg" (the check cycle writes it).
    bool onNewDocument(const promo::Json& doc);
    // The check that found no new document: a repeat show when one is due.
    void repeatCheck();

    // options.promoImageIsShown: whether a promotion is on screen.
    bool promoImageIsShown() const;
    const PromoRepeatState& state() const { return state_; }

  private:
    void campaignStep();
    // Downloads `record`'s picture to "p.png", then shows it; `shown` runs after a show.
    void downloadAndShow(const promo::Json& record, std::function<void()> shown);
    // Shows `record` with the picture "p.png" holds, once it is decoded.
    void show(const promo::Json& record, const std::string& id);
    // Shows `record` now; its picture is decoded already.
    void showNow(const promo::Json& record, const std::string& id);
    void track(const std::string& action, const std::string& category = "promodebug");
    std::string gameCode() const;
    long long campaignFrequency(const promo::Json& doc, const std::string& campaign) const;
    std::optional<std::vector<std::string>> campaignList(const promo::Json& doc,
                                                         const std::string& campaign) const;

    Game& game_;
    PromoRepeatState state_;
    std::vector<NodeRef> layers_;
    std::vector<PictureFetchCall> downloads_;
    std::vector<PictureCall> decodes_;
};

// The picture of the promotions, "p.png" in the documents directory.
std::filesystem::path promoImagePath(const Game& game);

}  // namespace kb
