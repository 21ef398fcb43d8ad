/*
 * Checks two fallback chains for online bonus data: which action list applies for a given language
 * and quorvelID, and which text describes an action.
 */
#include <gtest/gtest.h>

#include "core/online_bonus.h"
#include "core/options.h"

namespace kb {
namespace {

// With id "g17" and language "de" the order is _g17_de, _g17, _de, the plain list, then the local
// one. Lists for another id or language are passed over, even when they stand first.
TEST(OnlineBonus, EffectiveListIsTheMostSpecificListTheDocumentHolds) {
    Options options;
    options.startUpTables().quorvelID = "g17";
    options.startUpTables().bonusActions = {"local"};
    struct Case {
        std::vector<std::string> keys;  // lists the document holds, each named after its key
        std::string expected;
    } cases[] = {
        {{}, "local"},
        {{"bonusActions"}, "bonusActions"},
        {{"bonusActions", "bonusActions_de"}, "bonusActions_de"},
        {{"bonusActions", "bonusActions_fr"}, "bonusActions"},
        {{"bonusActions", "bonusActions_de", "bonusActions_g17"}, "bonusActions_g17"},
        {{"bonusActions", "bonusActions_g17", "bonusActions_g17_de"}, "bonusActions_g17_de"},
        {{"bonusActions_g17_en", "bonusActions"}, "bonusActions"},
        {{"bonusActions_g18", "bonusActions"}, "bonusActions"},
    };
    for (const auto& c : cases) {
        OnlineBonus online;
        // Each list holds its own key as its only action, so the result tells which list was
        // chosen.
        for (const auto& key : c.keys) online.actionLists[key] = {key};
        std::string keys;
        for (const auto& key : c.keys) keys += key + " ";
        EXPECT_EQ(effectiveBonusActions(online, options, "de"),
                  std::vector<std::string>{c.expected})
            << "lists: " << keys;
    }
    // Having no document at all gives the same result as an empty one.
    EXPECT_EQ(effectiveBonusActions(std::nullopt, options, "de"),
              std::vector<std::string>{"local"});
}

// The fallback works per action: "sms" is missing in German and comes from English, though German
// texts exist. An action missing in both gives nullopt.
TEST(OnlineBonus, TextsFallBackPerActionToEnglish) {
    std::map<std::string, std::map<std::string, std::string>> texts{
        {"de", {{"facebook", "Teilen"}}},
        {"en", {{"facebook", "Share"}, {"sms", "Text"}}},
    };
    EXPECT_EQ(onlineBonusText(texts, "facebook", "de"), "Teilen");
    EXPECT_EQ(onlineBonusText(texts, "sms", "de"), "Text");
    EXPECT_EQ(onlineBonusText(texts, "facebook", "fr"), "Share");
    EXPECT_EQ(onlineBonusText(texts, "rate", "de"), std::nullopt);
}

}  // namespace
}  // namespace kb
