/*
 * Drives the Twitter and SMS sharing calls against scripted composers and checks what the caller
 * is told, what status message the player sees and which analytics events are recorded. A sharing
 * call opens a composer and returns; the outcome comes later, when finish() or a script command
 * ends that composer and the game has had time to react. Composers, events and status messages all
 * live in the one headless game a test owns, so they carry over between the passes of a loop,
 * which must wait old messages out or compare with earlier counts.
 */
#include "social/sharing.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/lang.h"
#include "core/game.h"
#include "engine/tree_dump.h"
#include "helpers/headless_game.h"
#include "toolkit/plates.h"

namespace kb {
namespace {

class SharingTest : public ::testing::Test {
  protected:
    SharingTest() : game(g.game()), composers(g.composers()) {}

    // Counts whole-name matches over everything recorded since this test's game was made. Nothing
    // here resets the list, so a loop that wants one pass's share subtracts an earlier count.
    int count(const std::string& event) const {
        const auto& e = game.services.analytics->events;
        return static_cast<int>(std::count(e.begin(), e.end(), event));
    }
    // The status message showing now, its rows' texts run together ("" when none).
    std::string statusShown() {
        StatusGroup* s = currentStatus(game);
        if (!s) return "";
        std::ostringstream out;
        dumpTree(*s, out);
        return out.str();
    }
    // Whether the status message shows the text of `key`: upper-cased, in rows (which the
    // tree lists in drawing order, not reading order).
    bool shows(const std::string& key) {
        // Spaces are dropped on both sides of the comparison, so it does not matter whether a row
        // kept the space at which the text was wrapped.
        auto squeeze = [](std::string t) {
            std::erase(t, ' ');
            return t;
        };
        const std::string expected = squeeze(makeUppercase(game.lang->get(key)));
        std::size_t length = 0;
        std::istringstream lines(statusShown());
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("text=\"");
            if (at == std::string::npos) continue;
            // The 6 is the length of the marker itself; the row's text runs from there to the next
            // quote.
            const std::string row = squeeze(line.substr(at + 6, line.find('"', at + 6) - at - 6));
            // A row from some other message fails here, whatever order the rows come in.
            if (expected.find(row) == std::string::npos) return false;
            length += row.size();
        }
        // Equal lengths prove that no row is missing. For "TRY IT AGAIN" the rows AGAIN and TRYIT
        // add up to 5 + 5 = 10, the squeezed length; with one row gone the sum stays at 5. The
        // test for zero makes "no message" fail even if the looked-up text is empty.
        return length > 0 && length == expected.size();
    }

    // Must stay the first member: the two references below are taken from it, and members are
    // built in the order of their declaration.
    test::HeadlessGame g;
    Game& game;
    ScriptedComposers& composers;
};

TEST_F(SharingTest, OnlyASentMessageCallsTheCallerEveryOtherEndTellsThePlayer) {
    struct Case {
        std::string channel, action;
        int sentCalls;
        std::string status;  // text key shown when the composer ends, "" for none
    };
    for (const Case& c :
         {Case{"twitter", "sent", 1, ""}, Case{"twitter", "cancelled", 0, "tweeterror"},
          Case{"twitter", "failed", 0, "tweeterror"}, Case{"sms", "sent", 1, ""},
          Case{"sms", "cancelled", 0, "smserror"}, Case{"sms", "failed", 0, "smserror"}}) {
        const std::string what = c.channel + " " + c.action;
        g.wait(5000);  // past any earlier status message
        // Captured by reference, so the composer has to be finished within the same pass, while
        // the counter still exists.
        int calls = 0;
        auto onSent = [&calls] { ++calls; };
        const bool result = c.channel == "twitter"
                                ? postToTwitter(game, "Play with me", "", std::nullopt, onSent)
                                : postSMS(game, "Play with me", onSent);
        // True does not mean sent: the cancelled and failed cases get it too, because their
        // outcome is not known yet.
        EXPECT_TRUE(result) << what;
        EXPECT_EQ(calls, 0) << what << ": nothing is sent before the player leaves the composer";
        ASSERT_TRUE(composers.finish(c.channel, c.action)) << what;
        g.wait(20);
        EXPECT_EQ(calls, c.sentCalls) << what;
        if (c.status.empty())
            EXPECT_EQ(currentStatus(game), nullptr) << what << ": " << statusShown();
        else
            EXPECT_TRUE(shows(c.status)) << what << ": " << statusShown();
    }
    // Three passes per channel, each tracked once whatever its outcome.
    EXPECT_EQ(count("share_twitter"), 3);
    EXPECT_EQ(count("share_sms"), 3);
}

TEST_F(SharingTest, TheTweetCarriesTheGamesLinkAndTheMessageUnchanged) {
    ASSERT_TRUE(postToTwitter(game, "Ich spiele «Kellaby» & du?"));
    ASSERT_EQ(composers.shown.size(), 1u);
    EXPECT_EQ(composers.shown[0].channel, "twitter");
    EXPECT_EQ(composers.shown[0].text, "Ich spiele «Kellaby» & du?");
    EXPECT_EQ(composers.shown[0].links, std::vector<std::string>{game.options.tables().twitterUrl});
    // Without this the comparison above would also hold for a link that is missing from the
    // options.
    EXPECT_FALSE(game.options.tables().twitterUrl.empty());
}

TEST_F(SharingTest, AMissingComposerShowsItsChannelsTextAndOnlyTheSmsCallSaysFalse) {
    composers.setAvailable("twitter", false);
    composers.setAvailable("sms", false);
    // One counter serves both callbacks, so the zero at the end rules out either of them having
    // run.
    int calls = 0;
    EXPECT_TRUE(postToTwitter(game, "x", "", std::nullopt, [&] { ++calls; }));
    EXPECT_TRUE(shows("notwitterfound")) << statusShown();
    EXPECT_EQ(count("share_twitter"), 1) << "every attempt at the Twitter composer is tracked";
    g.wait(5000);
    EXPECT_FALSE(postSMS(game, "x", [&] { ++calls; }));
    EXPECT_TRUE(shows("nosmsfound")) << statusShown();
    EXPECT_EQ(count("share_sms"), 0) << "only a shown SMS composer is tracked";
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(composers.shown.empty());
}

TEST_F(SharingTest, TheAttachmentCheckStopsATweetWithoutAFileBeforeAnythingShows) {
    const auto dir = game.paths.temporary;
    { std::ofstream(dir / "picture.jpg") << "jpeg"; }
    // A folder with a picture's name: it exists on disk, yet must be refused like a missing file.
    std::filesystem::create_directories(dir / "folder.jpg");
    struct Case {
        std::string file;
        bool passes;
    };
    for (const Case& c :
         {Case{"picture.jpg", true}, Case{"missing.jpg", false}, Case{"folder.jpg", false}}) {
        // Shown composers and events pile up over the passes, so each pass is judged by its
        // difference: 1 for the real file, 0 for the other two.
        const auto shownBefore = composers.shown.size();
        const int twitterBefore = count("share_twitter");
        EXPECT_EQ(postToTwitter(game, "x", c.file, dir), c.passes) << c.file;
        EXPECT_EQ(composers.shown.size() - shownBefore, c.passes ? 1u : 0u) << c.file;
        EXPECT_EQ(count("share_twitter") - twitterBefore, c.passes ? 1 : 0) << c.file;
        if (!c.passes) {
            EXPECT_EQ(currentStatus(game), nullptr) << c.file << ": no message";
        }
    }
    EXPECT_EQ(count("filehandling_FileExists"), 1);
    EXPECT_EQ(count("filehandling_FileDoesNOTExist"), 2);
}

}  // namespace
}  // namespace kb

namespace kb {
namespace {

TEST_F(SharingTest, ScriptCommandsEndTheOpenComposerOrSwitchTheChannel) {
    // Runs the text as a script of its own and returns its exit status with what it wrote to
    // stderr. The run has to finish before the captured text is fetched, since fetching ends the
    // capture.
    auto script = [&](const std::string& text) {
        std::istringstream in(text);
        ::testing::internal::CaptureStderr();
        const int status = runScript(game, in);
        return std::make_pair(status, ::testing::internal::GetCapturedStderr());
    };
    struct Bad {
        std::string line, message;
    };
    // The third line is refused for its outcome word although no SMS composer is open either, so
    // the word is checked before the open composer is looked for.
    for (const Bad& b : {Bad{"composer twitter sent", "no twitter composer is open"},
                         Bad{"composer fax sent", "composer needs twitter or sms, not 'fax'"},
                         Bad{"composer sms posted", "unknown composer outcome 'posted'"},
                         Bad{"composer sms", "composer takes 2 argument(s)"}}) {
        const auto [status, err] = script(b.line + "\n");
        EXPECT_EQ(status, 2) << b.line;
        EXPECT_NE(err.find("script line 1: " + b.message), std::string::npos) << err;
    }

    // Two composers are open at once and each command ends one of them. Both share the counter, so
    // 1 shows that exactly one reported "sent", not which.
    int sent = 0;
    postToTwitter(game, "x", "", std::nullopt, [&] { ++sent; });
    postToTwitter(game, "y", "", std::nullopt, [&] { ++sent; });
    EXPECT_EQ(script("composer twitter cancelled\ncomposer twitter sent\n").first, 0);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(composers.openCount("twitter"), 0u);

    // The switch outlasts the script that set it: the channel stays off for the direct call and
    // comes back only with the second script.
    EXPECT_EQ(script("composer sms unavailable\n").first, 0);
    EXPECT_FALSE(postSMS(game, "z"));
    EXPECT_EQ(script("composer sms available\n").first, 0);
    EXPECT_TRUE(postSMS(game, "z"));
}

}  // namespace
}  // namespace kb
