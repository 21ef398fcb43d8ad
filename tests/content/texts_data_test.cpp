// Checks the shipped interface texts: one flat table per language, all with the English keys,
// well-formed values, and placeholders that the showing screens fill.

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

const std::vector<std::string> kLanguages = {"en", "de", "nl", "fr", "no", "da", "sv"};

struct TextTable {
    bool loaded = false;
    std::string error;
    Json values;                          // keys in file order
    std::vector<std::string> duplicates;  // keys that occur more than once
};

// Parses one text table. A key written twice would silently lose one of its values, so the
// parser is watched for repeated top-level keys.
TextTable parseTable(const std::string& text) {
    TextTable table;
    std::set<std::string> seen;
    auto watchKeys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const std::string key = parsed.get<std::string>();
            if (!seen.insert(key).second) table.duplicates.push_back(key);
        }
        return true;
    };
    table.values = Json::parse(text, watchKeys, /*allow_exceptions=*/false);
    if (table.values.is_discarded()) {
        table.error = "not valid JSON";
    } else if (!table.values.is_object()) {
        table.error = "not a JSON object";
    } else {
        for (const auto& [key, value] : table.values.items()) {
            if (!value.is_string()) table.error += "value of \"" + key + "\" is not a string; ";
        }
    }
    table.loaded = table.error.empty();
    return table;
}

TextTable loadTable(const std::string& code) {
    const std::string path = std::string(KELLABY_ASSETS_DIR) + "/texts/" + code + ".json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TextTable missing;
        missing.error = "cannot open " + path;
        return missing;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseTable(text.str());
}

// Every language's table, read once for the whole suite.
const TextTable& table(const std::string& code) {
    static const std::map<std::string, TextTable> tables = [] {
        std::map<std::string, TextTable> all;
        for (const auto& language : kLanguages) all[language] = loadTable(language);
        return all;
    }();
    return tables.at(code);
}

// The text of a key, or empty when the language lacks it.
std::string text(const std::string& code, const std::string& key) {
    const Json& values = table(code).values;
    if (!values.is_object() || !values.contains(key) || !values[key].is_string()) return {};
    return values[key].get<std::string>();
}

// Empty when the text is fit to be shown, otherwise what is wrong with it. Texts are stored
// composed (NFC): a letter written as base plus combining accent would be upper-cased and drawn
// as two pieces. Line breaks are left out on purpose, since the screens wrap texts to their own
// widths.
std::string valueProblem(std::string_view value) {
    if (value.empty()) return "empty";
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(value.data());
    const auto length = static_cast<utf8proc_ssize_t>(value.size());
    utf8proc_ssize_t at = 0;
    std::int32_t first = -1;
    std::int32_t last = -1;
    while (at < length) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes + at, length - at, &cp);
        if (used <= 0) return "invalid UTF-8 at byte " + std::to_string(at);
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            return "control character " + std::to_string(cp) + " at byte " + std::to_string(at);
        }
        if (first < 0) first = cp;
        last = cp;
        at += used;
    }
    auto isBlank = [](std::int32_t cp) { return cp == ' ' || cp == 0xA0 || cp == 0x202F; };
    if (isBlank(first) || isBlank(last)) return "leading or trailing space";
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> composed(
        utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(std::string(value).c_str())),
        &std::free);
    if (!composed || reinterpret_cast<const char*>(composed.get()) != value) {
        return "not in composed (NFC) form";
    }
    return {};
}

const std::set<std::string> kPlaceholderVocabulary = {
    "XSMSLINKIOSX",  "XSMSLINKANDROIDX", "XITUNESLINKX", "XGENERALLINKX", "XFBLINKX",
    "XFBLINKIOSX",   "XFBLINKANDROIDX",  "XTWITTERINKX", "XTWITTERLINKX", "XTITLEX",
    "XQUESTIONSX",   "XQUESTIONSTOTALX", "XRANKX",       "XLEVELX",       "XLEVELSTOTALX",
    "XLEVELSLEFTX",  "XNUMBERX",         "XBONUSCOINSX", "XFBONUSCOINSX", "XAMOUNTX",
    "XBONUSAMOUNTX",
};

// Every run of capitals that starts with X and is at least three letters long counts as a
// placeholder, so a misspelt one ("XLEVLX") or one glued to a letter ("XLEVELXS") shows up as
// a token outside the vocabulary instead of slipping through as ordinary text.
std::map<std::string, int> placeholdersIn(std::string_view text) {
    std::map<std::string, int> found;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] < 'A' || text[at] > 'Z') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
        const std::string_view run = text.substr(at, end - at);
        if (run.size() >= 3 && run.front() == 'X') ++found[std::string(run)];
        at = end;
    }
    return found;
}

// The keys prefix + from ... prefix + to.
std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
    std::vector<std::string> keys;
    for (int n = from; n <= to; ++n) keys.push_back(prefix + std::to_string(n));
    return keys;
}

const std::vector<std::string> kBonusActions = {
    "rate",        "facebook",      "fbinvite",
    "twitter",     "moreapps",      "newsletter",
    "fblike",      "twitterfollow", "instagramfollow",
    "downloadapp", "sms",           "vungle",
    "url1",        "url2",          "url3",
    "url4",        "url5",          "url6",
};

const std::vector<int> kReminderDays = {1,  2,  4,  7,  9,  12, 14, 18, 21, 25,
                                        30, 35, 40, 45, 52, 60, 67, 75, 83, 91};

// Every key that some screen, message or reminder of the game looks up.
std::vector<std::string> requiredKeys() {
    std::vector<std::string> keys = {
        "title",
        "tellafriendmessage",
        "loading",
        "ok_btn",
        "cancel_btn",
        "main_btn_play",
        "main_btn_facebook",
        "main_btn_shop",
        "main_btn_settings",
        "settings_headline",
        "settings_hl_sound",
        "settings_on_sound",
        "settings_off_sound",
        "settings_hl_language",
        "settings_current_language",
        "restart_level",
        "restart_warning_headline",
        "restart_warning_text",
        "restart_warning_ok",
        "restart_warning_cancel",
        "fb_logoutbutton",
        "bar_level",
        "bar_status",
        "completed_category_headline",
        "completed_category_resetbutton",
        "completed_category_full",
        "completed_category_full_button",
        "word_correct",
        "word_wrong",
        "hints_buymore",
        "win_nextwordbutton",
        "win_bonus_headline",
        "win_bonus_rankuptext",
        "win_bonus_rankupbuttontext",
        "win_bonus_ranksharefbmessage",
        "win_bonus_ranksharefbcaption",
        "win_coinbonus_alreadycomplete",
        "rank_rankedup",
        "rank_yournewrank",
        "fb_between_shareprogress",
        "fb_between_shareprogresstext",
        "fb_between_share_fbmessage",
        "fb_between_share_fbcaption",
        "fb_friendshiscore_button",
        "shop_subheadline_bonus",
        "share_twitter",
        "share_sms_twolinks",
        "fb_invitemessage",
        "loading_video",
        "cancel_video_load",
        "purchased_reveal",
        "purchased_bomb",
        "purchased_coins",
        "fb_loggedIn",
        "fb_loginFailed",
        "fb_loggedOut",
        "fbalert_post",
        "fbalert_cancel",
        "statusposting",
        "status_posted",
        "statuserror",
        "nosmsfound",
        "notwitterfound",
        "smserror",
        "tweeterror",
        "fb_friendshiscore_headline",
        "fb_invite_nofriends",
        "fb_invite_morefriends",
        "fb_invitefriends_button",
        "rateHeadline",
        "rateText",
        "rateBtn",
        "rateNotNow",
        "rateNever",
    };
    auto add = [&keys](const std::vector<std::string>& more) {
        keys.insert(keys.end(), more.begin(), more.end());
    };
    add(numbered("bar_rank_", 0, 20));
    add(numbered("tutorial_text_", 1, 5));
    add(numbered("wintext_", 1, 10));
    add(numbered("wintext_long_", 1, 10));
    add(numbered("win_coinbonus_noreward_", 1, 5));
    add(numbered("win_coinbonus_noreward_oneleft_", 1, 3));
    for (const auto& action : kBonusActions) keys.push_back("bonus_hint_headline_" + action);
    for (int day : kReminderDays) keys.push_back("noti_" + std::to_string(day) + "day");
    return keys;
}

// Which placeholders a text may carry, and which it must carry, given what its screen fills in.
// Keys without a rule are shown as they stand, so any placeholder in them would reach the player.
struct PlaceholderRule {
    std::set<std::string> allowed;
    std::set<std::string> required;
};

std::map<std::string, PlaceholderRule> placeholderRules() {
    // Share and invitation texts go through the link substitution, which also fills the title.
    const std::set<std::string> links = {
        "XSMSLINKIOSX", "XSMSLINKANDROIDX", "XITUNESLINKX", "XGENERALLINKX", "XFBLINKX",
        "XFBLINKIOSX",  "XFBLINKANDROIDX",  "XTWITTERINKX", "XTWITTERLINKX", "XTITLEX",
    };
    auto withLinks = [&links](std::set<std::string> more) {
        more.insert(links.begin(), links.end());
        return more;
    };
    const std::set<std::string> status = {"XQUESTIONSX", "XQUESTIONSTOTALX", "XRANKX",
                                          "XLEVELX",     "XLEVELSTOTALX",    "XLEVELSLEFTX"};
    std::map<std::string, PlaceholderRule> rules = {
        {"tellafriendmessage", {links, {}}},
        {"win_bonus_ranksharefbcaption", {links, {}}},
        {"fb_between_share_fbcaption", {links, {}}},
        {"fb_invitemessage", {links, {}}},
        {"share_twitter", {links, {}}},
        {"share_sms_twolinks", {links, {"XSMSLINKIOSX", "XSMSLINKANDROIDX"}}},
        {"win_bonus_ranksharefbmessage", {withLinks({"XRANKX"}), {"XRANKX"}}},
        {"fb_between_share_fbmessage", {withLinks({"XLEVELX"}), {"XLEVELX"}}},
        {"bar_status", {status, status}},
        {"win_bonus_rankuptext", {{"XBONUSCOINSX"}, {"XBONUSCOINSX"}}},
        {"fb_between_shareprogresstext", {{"XFBONUSCOINSX"}, {"XFBONUSCOINSX"}}},
        {"rateText", {{"XBONUSAMOUNTX"}, {"XBONUSAMOUNTX"}}},
        {"bonus_hint_headline_twitter", {{"XTITLEX"}, {}}},
        {"bonus_hint_headline_fbinvite", {{"XAMOUNTX"}, {"XAMOUNTX"}}},
        {"push_gift_reason", {{"XAMOUNTX"}, {"XAMOUNTX"}}},
    };
    for (const auto& key : numbered("win_coinbonus_noreward_", 1, 5)) {
        rules[key] = {{"XNUMBERX"}, {"XNUMBERX"}};
    }
    return rules;
}

TEST(TextsDataCheckers, CatchBrokenValuesAndPlaceholders) {
    struct Case {
        std::string value;
        bool fine;
    };
    const std::vector<Case> cases = {
        {"Gl\xC3\xA6"
         "de, \xC3\xB8l og \xC3\xA5l!",
         true},  // æ ø å
        {"\xC2\xAB"
         "Bonjour\xC2\xBB",
         true},  // French quotation marks
        {"", false},
        {"Caf\xC3", false},       // cut in the middle of é
        {"\xC0\xAF", false},      // overlong encoding
        {"\xED\xA0\x80", false},  // surrogate half
        {"Line\nbreak", false},
        {"Tab\there", false},
        {" padded", false},
        {"padded ", false},
        {"Next\xC2\x85line", false},  // C1 control character
        {"Cafe\xCC\x81", false},      // e followed by a combining acute accent
        {"Caf\xC3\xA9", true},        // the same word with a composed e acute
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueProblem(c.value).empty(), c.fine) << "value: \"" << c.value << "\"";
    }

    EXPECT_EQ(placeholdersIn("Rank XRANKX: XLEVELX of XLEVELSTOTALX, XLEVELX again"),
              (std::map<std::string, int>{{"XLEVELSTOTALX", 1}, {"XLEVELX", 2}, {"XRANKX", 1}}));
    // A misspelt or glued placeholder surfaces as a token outside the vocabulary.
    for (const std::string typo : {"XLEVLX", "XLEVELXS", "XTITLE"}) {
        const auto found = placeholdersIn("puzzle " + typo + " now");
        ASSERT_EQ(found.size(), 1u) << typo;
        EXPECT_FALSE(kPlaceholderVocabulary.contains(found.begin()->first)) << typo;
    }
    // Ordinary capitals are not taken for placeholders.
    EXPECT_TRUE(placeholdersIn("OK, SMS and XL sizes").empty());

    const TextTable duplicated = parseTable(R"({"a": "1", "b": "2", "a": "3"})");
    EXPECT_EQ(duplicated.duplicates, std::vector<std::string>{"a"});
    EXPECT_FALSE(parseTable(R"({"a": ["nested"]})").loaded);
    EXPECT_FALSE(parseTable(R"(["a"])").loaded);
    EXPECT_FALSE(parseTable(R"({"a": "unterminated)").loaded);
}

TEST(TextsData, EveryLanguageIsAFlatTableOfTextsWithoutRepeatedKeys) {
    for (const auto& code : kLanguages) {
        EXPECT_TRUE(table(code).loaded) << code << ": " << table(code).error;
        EXPECT_TRUE(table(code).duplicates.empty())
            << code << " repeats the key " << table(code).duplicates.front();
    }
}

TEST(TextsData, EveryLanguageHasExactlyTheEnglishKeysInTheEnglishOrder) {
    ASSERT_TRUE(table("en").loaded);
    std::vector<std::string> englishKeys;
    for (const auto& [key, value] : table("en").values.items()) englishKeys.push_back(key);

    for (const auto& code : kLanguages) {
        ASSERT_TRUE(table(code).loaded) << code;
        const Json& values = table(code).values;
        std::vector<std::string> keys;
        for (const auto& [key, value] : values.items()) {
            keys.push_back(key);
            EXPECT_TRUE(table("en").values.contains(key)) << code << " has the extra key " << key;
        }
        for (const auto& key : englishKeys) {
            EXPECT_TRUE(values.contains(key)) << code << " lacks the key " << key;
        }
        // Reviewers compare the files line by line, so the order has to match as well.
        EXPECT_EQ(keys, englishKeys) << code << " lists its keys in another order than en";
    }
}

TEST(TextsData, EveryValueIsNonEmptyComposedUtf8WithoutLayoutCharacters) {
    for (const auto& code : kLanguages) {
        ASSERT_TRUE(table(code).loaded) << code;
        for (const auto& [key, value] : table(code).values.items()) {
            const std::string problem = valueProblem(value.get<std::string>());
            EXPECT_TRUE(problem.empty()) << code << " " << key << ": " << problem;
        }
    }
}

TEST(TextsData, EveryKeyTheGameLooksUpExists) {
    for (const auto& code : kLanguages) {
        ASSERT_TRUE(table(code).loaded) << code;
        for (const auto& key : requiredKeys()) {
            EXPECT_FALSE(text(code, key).empty()) << code << " lacks the key " << key;
        }
    }
}

TEST(TextsData, TranslationsCarryTheEnglishPlaceholdersTheSameNumberOfTimes) {
    ASSERT_TRUE(table("en").loaded);
    for (const auto& [key, english] : table("en").values.items()) {
        const auto expected = placeholdersIn(english.get<std::string>());
        for (const auto& code : kLanguages) {
            EXPECT_EQ(placeholdersIn(text(code, key)), expected)
                << code << " " << key << ": \"" << text(code, key) << "\"";
        }
    }
}

TEST(TextsData, PlaceholdersAreOnlyThoseTheShowingScreenFills) {
    const auto rules = placeholderRules();
    for (const auto& code : kLanguages) {
        ASSERT_TRUE(table(code).loaded) << code;
        for (const auto& [key, value] : table(code).values.items()) {
            const auto rule = rules.find(key);
            const PlaceholderRule none;
            const PlaceholderRule& expected = rule == rules.end() ? none : rule->second;
            const auto found = placeholdersIn(value.get<std::string>());
            for (const auto& [token, count] : found) {
                EXPECT_TRUE(kPlaceholderVocabulary.contains(token))
                    << code << " " << key << ": unknown placeholder " << token;
                EXPECT_TRUE(expected.allowed.contains(token))
                    << code << " " << key << ": " << token << " is never filled in this text";
            }
            for (const auto& token : expected.required) {
                EXPECT_TRUE(found.contains(token)) << code << " " << key << ": the screen fills "
                                                   << token << " but the text does not show it";
            }
        }
    }
}

TEST(TextsData, EnglishTextsFixedByTheGameAreWordForWord) {
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"title", "Kellaby"},
        {"completed_category_headline", "Category completed!"},
        {"completed_category_resetbutton", "Restart category"},
        {"word_correct", "Correct!"},
        {"word_wrong", "Wrong!"},
        {"win_nextwordbutton", "Next word!"},
        {"wintext_1", "Great!"},
        {"wintext_2", "Awesome!"},
        {"wintext_3", "Perfect!"},
        {"wintext_4", "Correct!"},
        {"wintext_5", "Super!"},
        {"wintext_6", "Sweet!"},
        {"wintext_7", "Nice!"},
        {"wintext_8", "Well done!"},
        {"wintext_9", "Thumbs up!"},
        {"wintext_10", "Excellent!"},
        {"wintext_long_1", "You got it!"},
        {"wintext_long_2", "Good job!"},
        {"wintext_long_3", "You are awesome!"},
        {"wintext_long_4", "Correctamundo!"},
        {"wintext_long_5", "Great job!"},
        {"wintext_long_6", "You're a winner!"},
        {"wintext_long_7", "What a Champion!"},
        {"wintext_long_8", "You are talented!"},
        {"wintext_long_9", "We are impressed!"},
        {"wintext_long_10", "That's how you do it!"},
    };
    for (const auto& [key, value] : fixed) EXPECT_EQ(text("en", key), value) << key;

    // The game keeps its name in every language.
    for (const auto& code : kLanguages) EXPECT_EQ(text(code, "title"), "Kellaby") << code;
}

// French sets "!", "?" and ":" apart from the word before them with a narrow no-break space
// (U+202F): a plain space lets the mark wrap alone onto the next line, and the wide no-break
// space (U+00A0) draws about twice a word space in the app font.
std::vector<std::string> looseFrenchPunctuation(const std::string& value) {
    static const std::string narrow = "\xE2\x80\xAF";
    std::vector<std::string> loose;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c != '!' && c != '?' && c != ':') continue;
        const bool afterNarrow =
            at >= narrow.size() && value.compare(at - narrow.size(), narrow.size(), narrow) == 0;
        if (!afterNarrow) loose.push_back(value.substr(at >= 6 ? at - 6 : 0, at >= 6 ? 7 : at + 1));
    }
    return loose;
}

TEST(TextsData, FrenchPunctuationKeepsToItsWordWithANarrowSpace) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"Joli\xE2\x80\xAF!", 0},
        {"Joli !", 1},
        {"Joli\xC2\xA0!", 1},
        {"Joli!", 1},
        {"Quoi\xE2\x80\xAF? Rang\xE2\x80\xAF: un et deux !", 1},
    };
    for (const auto& [value, count] : cases)
        EXPECT_EQ(looseFrenchPunctuation(value).size(), count) << value;

    ASSERT_TRUE(table("fr").loaded);
    for (const auto& [key, value] : table("fr").values.items()) {
        for (const std::string& at : looseFrenchPunctuation(value.get<std::string>()))
            ADD_FAILURE() << "fr " << key << ": no narrow no-break space in \"" << at << "\"";
    }
}

TEST(TextsData, RankNamesAreDistinctInEveryLanguage) {
    for (const auto& code : kLanguages) {
        std::map<std::string, std::string> rankOfName;
        for (const auto& key : numbered("bar_rank_", 0, 20)) {
            const std::string name = text(code, key);
            const auto [it, isNew] = rankOfName.emplace(name, key);
            EXPECT_TRUE(isNew) << code << ": " << key << " and " << it->second << " are both \""
                               << name << "\"";
        }
    }
}

TEST(TextsData, RewardRemindersPromiseTheRewardTheyGrant) {
    // Reminders that carry a reward grant this many hints when they are opened; the text has to
    // name the same number in every language.
    const std::vector<std::pair<std::string, std::string>> rewards = {
        {"noti_2day", "100"},  {"noti_9day", "100"},  {"noti_14day", "150"}, {"noti_25day", "350"},
        {"noti_40day", "350"}, {"noti_67day", "400"}, {"noti_91day", "500"},
    };
    for (const auto& code : kLanguages) {
        for (const auto& [key, amount] : rewards) {
            EXPECT_NE(text(code, key).find(amount), std::string::npos)
                << code << " " << key << ": \"" << text(code, key) << "\" does not name " << amount;
        }
    }
}

}  // namespace
