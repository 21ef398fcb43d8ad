// The maker's remote documents as the game reads them: any body decodes to a value or to
// nothing without a crash, the content tool's report never changes what the game decodes, and
// what the online bonus configuration keeps is always within its bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "promo/online_bonus.h"
#include "promo/remote_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (kb::silenceLogForFuzzing(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const kb::RemoteDocumentKind& kind : kb::remoteDocumentKinds())
        (void)kb::checkRemoteDocument(text, kind, {"g17", "g99"});

    const auto document = kb::decodeRemoteDocument(text);
    if (!document) return 0;
    kb::FieldReport report;
    const kb::OnlineBonusDocument reported = kb::decodeOnlineBonus(*document, &report);
    const kb::OnlineBonusDocument plain = kb::decodeOnlineBonus(*document);
    KB_FUZZ_CHECK(reported.bonus.actionLists == plain.bonus.actionLists);
    KB_FUZZ_CHECK(reported.bonus.valuesReveals == plain.bonus.valuesReveals);
    KB_FUZZ_CHECK(reported.resetBonusActions == plain.resetBonusActions);
    KB_FUZZ_CHECK(reported.iconInfo == plain.iconInfo);
    for (const auto& [action, amount] : plain.bonus.valuesReveals)
        KB_FUZZ_CHECK(amount >= 1 && amount <= 1000);
    for (const auto& [key, list] : plain.bonus.actionLists)
        for (const auto& action : list) KB_FUZZ_CHECK(!action.empty());
    for (const auto& [language, links] : plain.bonus.links)
        for (const auto& [action, link] : links) KB_FUZZ_CHECK(kb::isOpenableServerLink(link));
    for (const auto& [language, links] : plain.bonus.refusedLinks)
        for (const auto& [action, link] : links) KB_FUZZ_CHECK(!kb::isOpenableServerLink(link));
    return 0;
}
