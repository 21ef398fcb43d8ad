// The event log and its mirror (events.log, --events-out) get one line per event and one field
// per name, whatever text a name carries: a server's newline or tab cannot forge a record.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/system_services.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the log ends in the middle of a line";
    return lines;
}

TEST(EventLog, AServerTextInANameCannotForgeALineOrAField) {
    struct Case {
        std::string name, written;
    };
    const std::vector<Case> cases = {
        {"promo_show_id_summer\nfb_login_success_mainmenu",
         "promo_show_id_summer%0Afb_login_success_mainmenu"},
        {"promo_show_style_big\r\npush_succesfulRegistration",
         "promo_show_style_big%0D%0Apush_succesfulRegistration"},
        {"promo_link_id_a\tforged field", "promo_link_id_a%09forged field"},
        {std::string("promo_show_id_a\0b", 17), "promo_show_id_a%00b"},
        {"promo_show_id_100%", "promo_show_id_100%25"},
        {"promo_show_id_\xC3\xA9t\xC3\xA9", "promo_show_id_%C3%A9t%C3%A9"},
        {"promo_show_id_\x7F\x1B[2J", "promo_show_id_%7F%1B[2J"},
        // Ordinary names, spaces included, are written as they are.
        {"language_language changed to de", "language_language changed to de"},
        {"morecaro_link_open_https://a.example/x?y=1&z=2",
         "morecaro_link_open_https://a.example/x?y=1&z=2"},
    };
    testing::TestDir dir;
    const auto file = dir.path() / "events.log";
    auto analytics = createFileAnalytics(file.string());
    std::string mirror;
    analytics->onEvent = [&](const std::string& name) { mirror += "16\t" + name + "\n"; };
    std::vector<std::string> expected, expectedMirror;
    for (const Case& c : cases) {
        analytics->logEvent(c.name);
        expected.push_back(c.written);
        expectedMirror.push_back("16\t" + c.written);
    }
    EXPECT_EQ(linesOf(readWholeFile(file).value_or("")), expected);
    EXPECT_EQ(linesOf(mirror), expectedMirror);
    EXPECT_EQ(analytics->events, expected);
}

}  // namespace
}  // namespace kb
