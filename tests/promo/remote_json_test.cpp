/*
 * Checks with tables of rows how single fields are read out of a remote JSON document: which of
 * several keys supplies a text, and what counts as a number, with unusable input giving nullopt.
 */
#include "promo/remote_json.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

using Json = nlohmann::json;

TEST(RemoteJson, TheEntryLookupTakesTheFirstPresentTextKey) {
    struct Row {
        Json pairs;
        std::optional<std::string> chosen;
    };
    // The first three rows drop the winning key one by one, which pins the order of asking:
    // g17_full_de, g17_full, g17_de, g17. The last two pass an array and a bare string, which have
    // no keys to ask.
    const std::vector<Row> rows = {
        {{{"g17", "a"}, {"g17_de", "b"}, {"g17_full", "c"}, {"g17_full_de", "d"}}, "d"},
        {{{"g17", "a"}, {"g17_de", "b"}, {"g17_full", "c"}}, "c"},
        {{{"g17", "a"}, {"g17_de", "b"}}, "b"},
        {{{"g17", "a"}, {"g17_fr", "b"}, {"g17_full_fr", "x"}}, "a"},
        // A value of the wrong type counts as absent, so the next key is asked.
        {{{"g17", "a"}, {"g17_full_de", 5}, {"g17_full", nullptr}}, "a"},
        {{{"g1", "a"}}, std::nullopt},
        {Json::array({"g17"}), std::nullopt},
        {"g17", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(lookupText(row.pairs, "g17", "de"), row.chosen) << row.pairs.dump();
}

TEST(RemoteJson, NumbersAreJsonNumbersOrPlainDecimalTexts) {
    struct Row {
        Json value;
        std::optional<double> number;
        std::optional<long long> whole;  // from 1 to 1000
    };
    // A text must be a plain decimal from its first to its last character; strtod alone would
    // accept the leading space, the hexadecimal form and "inf". Both ends of the range count as
    // inside, so 1000 is whole and 1001 is only a number. 1e300 fits no long long.
    const std::vector<Row> rows = {
        {5, 5, 5},
        {"12", 12, 12},
        {"2.5", 2.5, std::nullopt},
        {1000, 1000, 1000},
        {1001, 1001, std::nullopt},
        {0, 0, std::nullopt},
        {"-3", -3, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {"0x1p3", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt},
        {Json::array({1}), std::nullopt, std::nullopt},
        {1e300, 1e300, std::nullopt},
    };
    for (const Row& row : rows) {
        const Json obj = {{"f", row.value}};
        EXPECT_EQ(numericField(obj, "f"), row.number) << row.value.dump();
        EXPECT_EQ(wholeNumericField(obj, "f", 1, 1000), row.whole) << row.value.dump();
    }
    // Something that is not an object has no fields, so the lookup gives nullopt.
    EXPECT_EQ(numericField(Json::array(), "f"), std::nullopt);
}

}  // namespace
}  // namespace kb
