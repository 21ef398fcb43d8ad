/*
 * Checks how app links are built from ids, which links an opener accepts, and how an accepted link
 * leaves the program. A recording opener runs one table of links twice, without and with the phone
 * apps, after `allowAppLink` has named the app links it may open. A headless game then shows that
 * start-up does this naming from its option tables. The desktop opener is run for real against a
 * script found through PATH, and accepted links are read back from `opened`.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/headless_game.h"
#include "platform/atomic_file.h"
#include "platform/system_services.h"

namespace kb {
namespace {

TEST(AppLinks, AreBuiltOnlyFromIdsTheyCanCarry) {
    EXPECT_EQ(facebookProfileAppLink("200000000000017"), "fb://profile/200000000000017");
    EXPECT_EQ(instagramUserAppLink("quorvel_apps"), "instagram://user?username=quorvel_apps");
    // An unusable id gives an empty string, not a partial link; 33 digits are already too many.
    for (const std::string& bad :
         std::vector<std::string>{"", "12a", "1/../2", "12&x=1", std::string(33, '1')})
        EXPECT_EQ(facebookProfileAppLink(bad), "") << bad;
    // Characters that would start a query, a parameter or a path are refused, as is a name of 31
    // characters.
    for (const std::string& bad :
         std::vector<std::string>{"", "a?b=c", "a&x=1", "a b", "na/me", std::string(31, 'a')})
        EXPECT_EQ(instagramUserAppLink(bad), "") << bad;
}

TEST(UrlOpener, OpensWebLinksAndTheAllowedAppLinksOnly) {
    RecordingUrlOpener urls;
    urls.allowAppLink(facebookProfileAppLink("123"));
    urls.allowAppLink(instagramUserAppLink("quorvel_apps"));
    urls.allowAppLink("");  // an id that built no link allows nothing
    std::vector<std::string> mirrored;
    urls.onOpen = [&](const std::string& u) { mirrored.push_back(u); };
    struct Case {
        std::string url;
        bool opened;       // as the desktop and a default headless run see it
        bool withTheApps;  // on a device that has the apps
    };
    const Case cases[] = {
        {"https://example.test/a?b=1#c", true, true},
        {"HTTP://Example.test", true, true},
        {"http://127.0.0.1:8080/x", true, true},
        {"https://example.test/$(touch${IFS}x);`id`|'\"", true, true},
        {"fb://profile/123", false, true},
        {"instagram://user?username=quorvel_apps", false, true},
        {"fb://profile/999", false, false},  // not the page of the settings
        {"fb://profile/123/../x", false, false},
        {"instagram://user?username=someone", false, false},
        {"", false, false},
        {"http://", false, false},
        {"https:///etc/passwd", false, false},
        {"https:example.test", false, false},
        {"/relative/path", false, false},
        {"example.test", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"mailto:a@example.test", false, false},
        {"market://details?id=x", false, false},
        {"itms-apps://example.test/x", false, false},
        {"-https://example.test", false, false},
        {" https://example.test", false, false},
        {"https://example.test/a b", false, false},
        {"https://example.test/\nx", false, false},
        {"https://example.test/\tx", false, false},
    };
    for (bool apps : {false, true}) {
        urls.appLinksOpen = apps;
        // Both passes share one opener, so both lists start empty each time: four links are
        // expected without the apps, six with them.
        urls.opened.clear();
        mirrored.clear();
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            const bool want = apps ? c.withTheApps : c.opened;
            EXPECT_EQ(urls.openURL(c.url), want) << c.url << (apps ? " (with the apps)" : "");
            if (want) expected.push_back(c.url);
        }
        EXPECT_EQ(urls.opened, expected) << "only links handed over are recorded";
        EXPECT_EQ(mirrored, expected);
    }
}

TEST(UrlOpener, StartUpAllowsTheAppLinksOfTheSettingsAndNothingElse) {
    test::HeadlessGame g;
    auto& urls = dynamic_cast<RecordingUrlOpener&>(*g.game().services.urls);
    urls.appLinksOpen = true;
    const auto& o = g.game().options.tables();
    EXPECT_TRUE(urls.openURL(facebookProfileAppLink(o.fbPageId)));
    EXPECT_TRUE(urls.openURL(instagramUserAppLink(o.instagramUsername)));
    EXPECT_TRUE(urls.openURL(o.rateLink));
    EXPECT_FALSE(urls.openURL("fb://profile/1"));
}

// The desktop hands a link to xdg-open as its one argument: here a stand-in xdg-open on PATH
// writes down the arguments it got, and nothing in the link may run as a command.
TEST(DesktopUrlOpener, HandsTheLinkOverAsOneArgumentWithoutAShell) {
    test::TempDir dir;
    const auto bin = dir.path() / "bin", out = dir.path() / "args.txt",
               pwned = dir.path() / "pwned";
    std::filesystem::create_directories(bin);
    const auto fake = bin / "xdg-open";
    {
        std::ofstream script(fake);
        // The first output line is the argument count, then one line per argument. Writing to a
        // `.part` file and renaming it keeps the wait below from seeing half an output.
        script << "#!/bin/sh\n"
               << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
               << out.string() << ".part'\nmv '" << out.string() << ".part' '" << out.string()
               << "'\n";
    }
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    // `${IFS}` stands in for spaces, which would get the link refused. If a shell expanded any of
    // the three commands, the `pwned` file would appear.
    const std::string url = "https://example.test/?q=$(touch${IFS}" + pwned.string() +
                            ")&x=`touch${IFS}" + pwned.string() + "`;touch${IFS}" + pwned.string() +
                            "|'\"";
    auto urls = createDesktopUrlOpener();
    urls->allowAppLink(facebookProfileAppLink("123"));
    const bool opened = urls->openURL(url);
    EXPECT_FALSE(urls->openURL("fb://profile/123")) << "no phone app opens on the desktop";
    EXPECT_FALSE(urls->openURL("file:///etc/passwd"));
    // xdg-open runs on its own, after openURL returned: real time for another process, bounded
    // at five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // changed PATH to later tests.
    setenv("PATH", oldPath.c_str(), 1);

    ASSERT_TRUE(opened);
    EXPECT_EQ(readWholeFile(out).value_or("(xdg-open never ran)"), "1\n" + url + "\n")
        << "one argument, exactly the link, and nothing for the refused links";
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_EQ(urls->opened, std::vector<std::string>{url});
}

}  // namespace
}  // namespace kb
