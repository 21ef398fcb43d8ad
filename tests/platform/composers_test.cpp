/*
 * Checks how a message and its links become a tweet address, then drives two composer
 * implementations through their listeners. The desktop one gets a URL opener and reports outcomes
 * from poll(), so its tests look at the listener both before and after polling. The scripted one
 * is ended by hand with finish(), so its test compares the order in which the listeners heard
 * their outcomes.
 */
#include "platform/composers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system_services.h"

namespace kb {
namespace {

// The first link becomes the url parameter and a further one joins the text after an encoded
// space: "two" with links 1 and 2 gives text=two%20(link 2)&url=(link 1). With no links the url
// parameter is left out altogether.
TEST(TwitterIntent, EncodesTheMessageAndTheLinkAsQueryParts) {
    struct Case {
        std::string message;
        std::vector<std::string> links;
        std::string url;
    };
    const std::string base = "https://twitter.com/intent/tweet?text=";
    for (const Case& c : {
             Case{"Play now",
                  {"https://r.example/mwx"},
                  base + "Play%20now&url=https%3A%2F%2Fr.example%2Fmwx"},
             // Characters that would end or split the query must not reach it bare.
             Case{"a&url=evil#x?y=1+2%",
                  {"https://r.example/a?b=1&c=2"},
                  base + "a%26url%3Devil%23x%3Fy%3D1%2B2%25&url=https%3A%2F%2Fr.example%2Fa%3Fb%"
                         "3D1%26c%3D2"},
             Case{"Æblé\nline",
                  {"https://r.example/x"},
                  base + "%C3%86bl%C3%A9%0Aline&url=https%3A%2F%2Fr.example%2Fx"},
             Case{"no link", {}, base + "no%20link"},
             Case{"two",
                  {"https://a.example/1", "https://b.example/2"},
                  base + "two%20https%3A%2F%2Fb.example%2F2&url=https%3A%2F%2Fa.example%2F1"},
         })
        EXPECT_EQ(twitterIntentUrl(c.message, c.links), c.url) << c.message;
}

// A link opener whose browser takes nothing.
class RefusingOpener : public UrlOpener {
  public:
    std::vector<std::string> tried;

  protected:
    // Notes the address before refusing it, so a test can tell "asked and refused" from "never
    // asked". The base class's `opened` stays empty after a refusal.
    bool openWebLink(const std::string& url) override {
        tried.push_back(url);
        return false;
    }
};

TEST(DesktopComposers, ATweetOpensTheIntentAndReportsSentAtTheNextPollOnce) {
    auto urls = createRecordingUrlOpener();
    auto composers = createDesktopComposers(*urls);
    std::vector<std::string> outcomes;
    ASSERT_TRUE(composers->showTwitter("Hi there", {"https://r.example/mwx"},
                                       [&](const std::string& a) { outcomes.push_back(a); }));
    ASSERT_EQ(urls->opened.size(), 1u);
    EXPECT_EQ(urls->opened[0], twitterIntentUrl("Hi there", {"https://r.example/mwx"}));
    EXPECT_TRUE(outcomes.empty()) << "the outcome arrives on a later frame";
    EXPECT_TRUE(composers->busy());
    // The first poll delivers "sent"; the second must add nothing, which is why exactly one entry
    // is expected.
    composers->poll();
    composers->poll();
    EXPECT_EQ(outcomes, std::vector<std::string>{"sent"});
    EXPECT_FALSE(composers->busy());
}

TEST(DesktopComposers, NoBrowserMeansNoTwitterComposerAndThereIsNeverAnSmsComposer) {
    RefusingOpener urls;
    auto composers = createDesktopComposers(urls);
    int calls = 0;
    auto listener = [&](const std::string&) { ++calls; };
    EXPECT_FALSE(composers->showTwitter("Hi", {"https://r.example/mwx"}, listener));
    EXPECT_FALSE(composers->showSms("Hi", listener));
    composers->poll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(urls.tried.size(), 1u) << "a text message never goes to the browser";
    EXPECT_TRUE(urls.opened.empty());
}

TEST(ScriptedComposers, EachOpenComposerEndsOnceInOrderPerChannel) {
    ScriptedComposers c;
    std::vector<std::string> heard;
    auto note = [&](const std::string& who) {
        // `who` is copied because the argument is gone once note() returns; `heard` outlives the
        // listeners and is shared by reference.
        return [&heard, who](const std::string& a) { heard.push_back(who + ":" + a); };
    };
    ASSERT_TRUE(c.showTwitter("t1", {"l"}, note("t1")));
    ASSERT_TRUE(c.showSms("s1", note("s1")));
    ASSERT_TRUE(c.showTwitter("t2", {"l"}, note("t2")));
    // finish() ends the oldest open composer of its channel: t1 goes before t2, and s1, opened
    // between them, is untouched.
    EXPECT_TRUE(c.finish("twitter", "cancelled"));
    EXPECT_TRUE(c.finish("sms", "sent"));
    EXPECT_TRUE(c.finish("twitter", "failed"));
    EXPECT_FALSE(c.finish("twitter", "sent")) << "nothing left open";
    EXPECT_EQ(heard, (std::vector<std::string>{"t1:cancelled", "s1:sent", "t2:failed"}));

    c.setAvailable("sms", false);
    EXPECT_FALSE(c.showSms("s2", note("s2")));
    EXPECT_TRUE(c.showTwitter("t3", {}, note("t3"))) << "only the sms channel was switched off";
    // The four are t1, s1, t2 and t3; the refused s2 leaves no entry.
    ASSERT_EQ(c.shown.size(), 4u) << "an unavailable composer is not shown";
    EXPECT_EQ(c.openCount("sms"), 0u);
}

}  // namespace
}  // namespace kb
