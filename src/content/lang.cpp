/*
 * Loads one table of interface texts per language, settles which language is current and turns
 * stored texts into what a screen shows. loadTexts() has to run first: it fills a new Lang, hands
 * it to the game and lets initiate() apply the stored or reported language through set(). Lookups
 * then read the current table alone, and share texts also go through the placeholder pass. The
 * current code is held both in Lang and in the game, and the two are changed together. The letter
 * helpers at the end keep no state and walk the text as UTF-8.
 */
#include "content/lang.h"

#include <utf8proc.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/game.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "storage/property_bag.h"

namespace kb {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. A code added here also needs its texts file, since set() accepts only codes that
// have a table.
const std::vector<std::string>& languageList() {
    static const std::vector<std::string> list = {"en", "de", "nl", "fr", "no", "da", "sv"};
    return list;
}

std::string Lang::get(const std::string& key) const {
    if (key.empty()) return "No input";
    const auto table = languages.find(current);
    if (table == languages.end()) return key;
    const auto found = table->second.find(key);
    return found == table->second.end() ? key : found->second;
}

void Lang::set(Game& game, const std::string& code) {
    // Leaving early for the current code also skips the save. On a first start with an English
    // device nothing is stored, so the next start asks the device again; a device reporting "fr"
    // gets "fr" stored, and that then outranks the device.
    if (code.empty() || !hasTable(code) || code == current) return;
    current = code;
    game.language = code;
    if (game.propertyBag) game.propertyBag->setProperty("language", code);
}

const std::vector<std::string>& Lang::getList() const {
    return languageList();
}

bool Lang::hasTable(const std::string& code) const {
    return languages.find(code) != languages.end();
}

namespace {

// The language a device reports, as a bare code. Android gives a locale ("da_DK"), whose
// language part is used; iOS gives the interface language itself, taken as it stands, so a
// regional or script variant ("en-GB", "zh-Hans") matches none of the game's codes.
std::string deviceLanguage(const Game& game) {
    std::string code = game.deviceInfo.locale;
    if (game.device.isAndroid) {
        const auto cut = code.find_first_of("_-");
        if (cut != std::string::npos) code.resize(cut);
    }
    // A locale that begins with a separator, such as "_DK", is empty after the cut and ends up as
    // English too.
    return code.empty() ? std::string(defaultLanguage) : code;
}

}  // namespace

void Lang::initiate(Game& game) {
    std::string stored;
    if (game.propertyBag) {
        // A property that is absent, is not a text or is empty leaves `stored` empty, and the
        // device decides.
        if (const auto value = game.propertyBag->getProperty("language")) {
            if (const auto text = value->text()) stored = *text;
        }
    }
    // A stored choice wins even when it is no longer supported: the player picked it, and the
    // game then simply stays in English rather than guessing from the device.
    set(game, stored.empty() ? deviceLanguage(game) : stored);
}

bool parseTextTable(std::string_view json, const std::string& what, TextTable& out) {
    // With exceptions off, a syntax error comes back as a discarded value instead of being thrown,
    // so it has to be tested before the value is used.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        logLine("texts: " + what + " is not a JSON object of texts; it is left out");
        return false;
    }
    for (const auto& [key, value] : parsed.items()) {
        if (!value.is_string()) {
            logLine("texts: " + what + ": the value of \"" + key + "\" is not a text; skipped");
            continue;
        }
        out[key] = value.get<std::string>();
    }
    return true;
}

void loadTexts(Game& game) {
    auto lang = std::make_shared<Lang>();
    for (const std::string& code : languageList()) {
        const std::string what = "texts/" + code + ".json";
        const auto contents = readWholeFile(game.paths.assets / "texts" / (code + ".json"));
        if (!contents) {
            logLine("texts: " + what + " is missing; that language cannot be chosen");
            continue;
        }
        TextTable table;
        // The table is added only after a successful parse, because its mere presence makes a
        // language selectable. A file holding just {} therefore still counts as a language, with
        // every lookup answering its key.
        if (parseTextTable(*contents, what, table)) lang->languages[code] = std::move(table);
    }
    // English is the language of last resort, so it must always have a table to look in.
    lang->languages.try_emplace(std::string(defaultLanguage));
    // English is put in both places before initiate(), because set() may return without changing
    // anything and the game would then have no valid language.
    lang->current = std::string(defaultLanguage);
    game.language = lang->current;
    game.lang = lang;
    lang->initiate(game);
}

Placeholder::Placeholder(std::string t, std::string v) : token(std::move(t)), value(std::move(v)) {}
// A null pointer becomes an empty value, since building a std::string from null is undefined.
Placeholder::Placeholder(std::string t, const char* v) : token(std::move(t)), value(v ? v : "") {}
Placeholder::Placeholder(std::string t, long long number)
    : token(std::move(t)), value(std::to_string(number)) {}
Placeholder::Placeholder(std::string t, int number)
    : token(std::move(t)), value(std::to_string(number)) {}

// At each position the longest matching token is replaced and skipped as a whole; otherwise one
// byte is copied. With XA → 1 and XAB → 2, the text "XABC" gives "2C".
std::string fillPlaceholders(std::string_view text, const std::vector<Placeholder>& placeholders) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Placeholder* best = nullptr;
        for (const Placeholder& p : placeholders) {
            // An empty token would match everywhere and advance by nothing, so the loop would
            // never end.
            if (p.token.empty() || p.token.size() > text.size() - i) continue;
            if (text.compare(i, p.token.size(), p.token) != 0) continue;
            // The strict comparison lets the first entry win when the same token is listed twice.
            if (!best || p.token.size() > best->token.size()) best = &p;
        }
        if (best) {
            out += best->value;
            i += best->token.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The values are copied at the time of the call, so the title follows the language current then;
// build the list again after a switch.
std::vector<Placeholder> linkPlaceholders(const Game& game) {
    const OptionsTables& o = game.options.tables();
    return {
        {"XSMSLINKIOSX", o.smsAppUrliOS},
        {"XSMSLINKANDROIDX", o.smsAppUrlAndroid},
        {"XITUNESLINKX", o.appUrliOS},
        {"XGENERALLINKX", o.appUrl},
        {"XFBLINKX", o.fbUrl},
        {"XFBLINKIOSX", o.appUrliOS},
        {"XFBLINKANDROIDX", o.appUrlAndroid},
        // Both spellings of the tweet link occur in the texts.
        {"XTWITTERINKX", o.twitterUrl},
        {"XTWITTERLINKX", o.twitterUrl},
        {"XTITLEX", game.lang ? game.lang->get("title") : std::string("title")},
    };
}

std::string replaceMessage(const Game& game, std::string_view text) {
    return fillPlaceholders(text, linkPlaceholders(game));
}

std::string replaceMessage(const Game& game) {
    const std::string text =
        game.lang ? game.lang->get("tellafriendmessage") : std::string("tellafriendmessage");
    return replaceMessage(game, text);
}

std::string makeUppercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t used =
            utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        // An invalid byte is copied alone and decoding resumes at the next one, which also
        // guarantees progress.
        if (used <= 0) {
            out += text[i++];
            continue;
        }
        // utf8proc would make ß the rare capital ẞ, which the game's fonts do not draw.
        if (cp != 0xDF && utf8proc_category(cp) == UTF8PROC_CATEGORY_LL) {
            const utf8proc_int32_t upper = utf8proc_toupper(cp);
            if (upper != cp) {
                utf8proc_uint8_t buf[4];
                const utf8proc_ssize_t n = utf8proc_encode_char(upper, buf);
                out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
                i += static_cast<std::size_t>(used);
                continue;
            }
        }
        out.append(text.substr(i, static_cast<std::size_t>(used)));
        i += static_cast<std::size_t>(used);
    }
    return out;
}

std::string foldedLetters(std::string_view text) {
    // utf8proc allocates the result and the caller must free it; on failure the count is negative
    // and the text stays empty. Folding can lengthen a word: "ß" becomes "ss".
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &folded,
                     static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK |
                                                    UTF8PROC_CASEFOLD));
    std::string out;
    if (n >= 0 && folded) out.assign(reinterpret_cast<const char*>(folded), n);
    std::free(folded);
    return out;
}

// Counts code points, so a letter followed by a separate combining accent counts as two. "é!" is
// three bytes, read in steps of 2 and 1, and gives 2.
std::size_t utf8Length(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t count = 0, i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t used =
            utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        i += used > 0 ? static_cast<std::size_t>(used) : 1;
        ++count;
    }
    return count;
}

}  // namespace kb
