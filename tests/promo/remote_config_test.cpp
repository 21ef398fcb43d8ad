/*
 * Runs a RemoteConfigCycle against a fixture's local host and checks what one download does to
 * files, events and the feature's handlers. The marker variant (promotions, alert promotions)
 * compares the document's date with the text of a small file. The cache variant (online bonus,
 * carousel) stores the whole document and puts one in force. A test sets the host's answer and any
 * files or settings, creates the cycle, calls check(), lets the fixture settle, then reads the
 * results. Answers arrive after check() returns, so assertions about them must come after
 * settling.
 */
#include "promo/remote_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "helpers/file_permissions.h"
#include "promo/remote_fixture.h"

namespace kb {
namespace {

using test::RemoteFixture;
using testing::errorPage;
using testing::RemoteAnswer;
using Events = std::vector<std::string>;

// What the features were told.
struct Heard {
    std::vector<std::string> newDates;  // marker variant: `date` of each new document
    int repeats = 0;
    std::vector<std::string> accepted;  // cache variant: dump of each accepted document
    std::vector<std::string> inForce;   // dump of each document put in force
    std::vector<std::string> previous;  // what was in force when a document was accepted
};

// `keep`: what the marker variant's feature answers about keeping a new document.
RemoteHandlers recordInto(Heard& heard, bool keep = false) {
    // The handlers hold a reference to `heard`, so it must outlive any call they get. The tests
    // declare it before the cycle that receives them.
    RemoteHandlers h;
    h.onNewDocument = [&heard, keep](const nlohmann::json& d) {
        const auto date = d.find("date");
        // A missing date is recorded as an empty string, a text date as its bare text and any
        // other kind as its JSON dump. The number 5 and the text "5" therefore both show up as 5,
        // and d1 appears without quotes.
        heard.newDates.push_back(date == d.end()     ? ""
                                 : date->is_string() ? date->get<std::string>()
                                                     : date->dump());
        return keep;
    };
    h.onRepeatCheck = [&heard] { ++heard.repeats; };
    h.onAccept = [&heard](const nlohmann::json& d, const nlohmann::json* previous) {
        // dump() writes compact JSON with the keys in alphabetical order, whatever the order in
        // the download. That is why the expected strings put bonusActions before date.
        heard.accepted.push_back(d.dump());
        // `previous` is null when no document was in force, so it must be tested before use. The
        // word "none" keeps one entry per acceptance, in step with `accepted`.
        heard.previous.push_back(previous ? previous->dump() : "none");
    };
    h.onInForce = [&heard](const nlohmann::json& d) { heard.inForce.push_back(d.dump()); };
    return h;
}

// Nested empty lists: deepJson(2) gives "[[]]". The brackets balance at any depth, so the text is
// well-formed JSON. `levels` must not be negative, because the cast would turn it into an enormous
// length.
std::string deepJson(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

// The padding is 300 * 1024 = 307200 characters, past the limit of 256 KiB = 262144 bytes. The
// rest is a valid document for the marker and the bonus instance alike, with a text date and a
// bonusActions list, which leaves size as the reason to refuse it.
std::string hugeDocument() {
    return R"({"date":"huge","bonusActions":["rate"],"pad":")" + std::string(300 * 1024, 'x') +
           "\"}";
}

// gtest builds a new object for each test, so files, stored stamps and events do not carry over.
// Tests that loop over a table build a further RemoteFixture per row for the same reason.
class RemoteCycleTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a fixture that is
    // half set up.
    void SetUp() override { ASSERT_TRUE(f.setUp()); }

    // One check through its answer.
    void runCheck(RemoteConfigCycle& cycle) {
        // The result of check() is dropped on purpose: callers of this helper judge the check by
        // its events and files. A failed ASSERT below leaves only this helper, and the calling
        // test goes on to its own expectations.
        cycle.check();
        ASSERT_TRUE(f.settle()) << "no answer within ten seconds";
    }

    RemoteFixture f;
};

// --- Marker variant -------------------------------------------------------------------------

struct MarkerCase {
    const char* name;
    // Without a value no p.cfg is written, which is the state of a first launch.
    std::optional<std::string> markerBefore;
    RemoteAnswer answer;
    Events events;  // after "rechecking"
    // In the form recordInto stores them, so a number date 5 is listed as "5".
    std::vector<std::string> newDates;
    int repeats;
    // The text of p.cfg after the check. An unchanged value here means the document was not taken
    // as new.
    std::optional<std::string> markerAfter;
};

// With no marker the check writes "first" and tells the feature nothing. With "first" stored, a
// dated document is new. After that a text date equal to the marker counts as a repeat, and so do
// a missing date and an unusable document. Example: marker d1 and date d2 gives one new document
// and marker d2, while marker d1 and date d1 gives one repeat and leaves the marker alone.
TEST_F(RemoteCycleTest, MarkerVariantRepeatsOnlyOnTheSameTextDateAndActsOtherwise) {
    auto doc = [](const std::string& json) { return RemoteAnswer{200, json, "text/plain"}; };
    // Read in full, this body would count as new against marker d1. The row that uses it expects
    // neither a new document nor a repeat, so a cut-off answer must not be judged by its contents.
    RemoteAnswer truncated = doc(R"({"date":"d2","promopairs":{"g17":"summer"}})");
    truncated.truncated = true;
    // The rows are filled by position: name, marker before, answer, events, new dates, repeats,
    // marker after. For dates that are not text the marker still takes their dump, for example 5,
    // yet the row that starts with marker 5 expects the number 5 to be new again.
    const std::vector<MarkerCase> cases = {
        {"first launch only remembers",
         std::nullopt,
         doc(R"({"date":"d1"})"),
         {"online"},
         {},
         0,
         "first"},
        {"after first any document is new",
         "first",
         doc(R"({"date":"d1"})"),
         {"online"},
         {"d1"},
         0,
         "d1"},
        {"same date", "d1", doc(R"({"date":"d1"})"), {"online", "samedate"}, {}, 1, "d1"},
        {"new date", "d1", doc(R"({"date":"d2"})"), {"online"}, {"d2"}, 0, "d2"},
        // Only a text date can equal the marker's text: any other kind is new at every check.
        {"date as a number", "d1", doc(R"({"date":5})"), {"online"}, {"5"}, 0, "5"},
        {"date as a number against its own text",
         "5",
         doc(R"({"date":5})"),
         {"online"},
         {"5"},
         0,
         "5"},
        {"date as true", "true", doc(R"({"date":true})"), {"online"}, {"true"}, 0, "true"},
        {"date as a list",
         R"(["d1"])",
         doc(R"({"date":["d1"]})"),
         {"online"},
         {R"(["d1"])"},
         0,
         R"(["d1"])"},
        {"date as an object",
         "d1",
         doc(R"({"date":{"d":1}})"),
         {"online"},
         {R"({"d":1})"},
         0,
         R"({"d":1})"},
        {"date as null", "null", doc(R"({"date":null})"), {"online"}, {"null"}, 0, "null"},
        {"date as a number at the first launch only remembers",
         std::nullopt,
         doc(R"({"date":5})"),
         {"online"},
         {},
         0,
         "first"},
        {"no date", "d1", doc(R"({"promopairs":{}})"), {"online", "nodate"}, {}, 1, "d1"},
        {"HTML error page", "d1", errorPage(), {"online", "nocorrectnewfile"}, {}, 1, "d1"},
        {"JSON that is no object",
         "d1",
         doc(R"(["d2"])"),
         {"online", "nocorrectnewfile"},
         {},
         1,
         "d1"},
        {"document over 256 KiB",
         "d1",
         doc(hugeDocument()),
         {"online", "nocorrectnewfile"},
         {},
         1,
         "d1"},
        {"nesting too deep to copy",
         "d1",
         doc(deepJson(5000)),
         {"online", "nocorrectnewfile"},
         {},
         1,
         "d1"},
        {"truncated answer is a lost connection",
         "d1",
         truncated,
         {"connectionerror"},
         {},
         0,
         "d1"},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Own documents and own stored settings: with a shared fixture the stamp of one row would
        // throttle the next, and its marker would decide the outcome.
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        if (c.markerBefore) {
            ASSERT_TRUE(writeFileAtomically(fx.doc("p.cfg"), *c.markerBefore));
        }
        fx.host.answer("pios.txt", c.answer);
        Heard heard;
        // `keep` stays false here, so the feature does not ask for the document to be stored. That
        // is why pc.cfg must not exist afterwards, even in rows with a new date.
        auto cycle = RemoteConfigCycle::create(fx.game(), promotionsRemote(), recordInto(heard));
        cycle->check();
        ASSERT_TRUE(fx.settle());
        // The check announces itself before any answer is known, so this event is common to all
        // rows and is left out of the table.
        Events expected{"rechecking"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(fx.takeEvents("promodebug"), expected);
        EXPECT_EQ(heard.newDates, c.newDates);
        EXPECT_EQ(heard.repeats, c.repeats);
        EXPECT_EQ(readWholeFile(fx.doc("p.cfg")), c.markerAfter);
        EXPECT_FALSE(std::filesystem::exists(fx.doc("pc.cfg")));
        // Marker writes go through a temporary file. None may remain, whether the row changed the
        // marker or not.
        EXPECT_TRUE(fx.temporaryFiles().empty());
    }
}

// Two instances run side by side, each with its own file on the host, its own marker and its own
// stamp. A mix-up would show as a wrong date in the other one's record.
TEST_F(RemoteCycleTest, FirstLaunchRemembersThenActsOnTheNextCheckSixSecondsLater) {
    f.host.answer("pios.txt", {200, R"({"date":"d1"})"});
    f.host.answer("pa_ios.txt", {200, R"({"date":"a1"})"});
    Heard promos, alerts;
    auto p = RemoteConfigCycle::create(f.game(), promotionsRemote(), recordInto(promos));
    auto a = RemoteConfigCycle::create(f.game(), alertPromotionsRemote(), recordInto(alerts));
    p->check();
    a->check();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(readWholeFile(f.doc("p.cfg")), "first");
    EXPECT_EQ(readWholeFile(f.doc("pa.cfg")), "first");

    // The interval is 5 s and the test strictly less-than: 5 s later is still too soon.
    f.advanceSeconds(5);
    // Taking the events also empties the category. This drops those of the first check, so the
    // next list holds just the refused one.
    f.takeEvents("promodebug");
    EXPECT_FALSE(p->check());
    EXPECT_FALSE(a->check());
    EXPECT_EQ(f.takeEvents("promodebug"), Events{"stoppedBecauseLastStartWasToSoon"});
    f.advanceSeconds(1);
    // Six seconds after the first check, but one second after the refused one. It passes only
    // because a refused check leaves the stamp alone; if it renewed the stamp, frequent calls
    // could hold off the next download forever.
    p->check();
    a->check();
    ASSERT_TRUE(f.settle());
    // One entry after two downloads of the same document: the first wrote "first" and reported
    // nothing, the second found "first" and reported d1.
    EXPECT_EQ(promos.newDates, std::vector<std::string>{"d1"});
    EXPECT_EQ(alerts.newDates, std::vector<std::string>{"a1"});
    EXPECT_EQ(f.host.hits("pios.txt"), 2);
}

TEST_F(RemoteCycleTest, TheAlertInstanceHasItsOwnTooSoonEvent) {
    f.host.answer("pa_ios.txt", {200, R"({"date":"a1"})"});
    auto a = RemoteConfigCycle::create(f.game(), alertPromotionsRemote(), {});
    a->check();
    // Called while the first request is still under way. The refusal is therefore logged between
    // "rechecking" and "online", which comes once the answer is handled.
    EXPECT_FALSE(a->check());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.takeEvents("promoalertdebug"),
              (Events{"rechecking", "stoppedBecausepalert_lastStartWasToSoon", "online"}));
    EXPECT_EQ(f.host.hits("pa_ios.txt"), 1);
}

TEST_F(RemoteCycleTest, AMarkerThatCannotBeCreatedStopsWithAnEvent) {
    // A directory in the marker's place makes the write fail without any change of permissions, so
    // the test works the same for a user whom file modes do not restrict.
    std::filesystem::create_directory(f.doc("p.cfg"));
    f.host.answer("pios.txt", {200, R"({"date":"d1"})"});
    auto p = RemoteConfigCycle::create(f.game(), promotionsRemote(), {});
    runCheck(*p);
    EXPECT_EQ(f.takeEvents("promodebug"), (Events{"rechecking", "online", "errorhandlingfile"}));
}

// Writing goes through the game's FileWriter, which finishes later, yet a read straight after the
// call must already return the new document. A failed write is reported in a category of the
// instance's own: moreappsdebug for promotions, not the promodebug used by its checks.
TEST_F(RemoteCycleTest, TheFeatureWritesItsDocumentCacheWithItsOwnErrorCategory) {
    auto p = RemoteConfigCycle::create(f.game(), promotionsRemote(), {});
    FileWriter& files = *f.game().services.files;
    p->writeDocumentCache(R"({"date":"d1","promopairs":{}})");
    // Read back before and after the writer is done: the same document.
    ASSERT_TRUE(p->readDocumentCache().has_value());
    EXPECT_EQ(p->readDocumentCache()->value("date", ""), "d1");
    files.drain();
    ASSERT_TRUE(p->readDocumentCache().has_value());
    EXPECT_EQ(p->readDocumentCache()->value("date", ""), "d1");
    // Written past the FileWriter and only after drain(), so no queued write can replace it. Text
    // that is not JSON has to read as no document at all.
    ASSERT_TRUE(writeFileAtomically(f.doc("pc.cfg"), "not json"));
    EXPECT_FALSE(p->readDocumentCache().has_value());

    std::filesystem::remove(f.doc("pc.cfg"));
    std::filesystem::create_directory(f.doc("pc.cfg"));
    p->writeDocumentCache("{}");
    // The writer learns of the failure only when it does the work, so the event can be expected
    // only after drain().
    files.drain();
    EXPECT_EQ(f.takeEvents("moreappsdebug"), Events{"errorhandlingfile"});
    auto a = RemoteConfigCycle::create(f.game(), alertPromotionsRemote(), {});
    std::filesystem::create_directory(f.doc("pac.cfg"));
    a->writeDocumentCache("{}");
    files.drain();
    EXPECT_EQ(f.takeEvents("promoalertdebug"), Events{"errorhandlingfile"});
}

// --- The request ----------------------------------------------------------------------------

TEST_F(RemoteCycleTest, OneGetWithOnlyTheNoCacheHeaderForThePlatformsFile) {
    f.host.answer("pios.txt", {200, R"({"date":"d1"})"});
    auto p = RemoteConfigCycle::create(f.game(), promotionsRemote(), {});
    // The address is the content base followed directly by the file name, so the base has to end
    // in a slash.
    EXPECT_EQ(p->remoteUrl(), f.host.base() + "pios.txt");
    runCheck(*p);
    const auto seen = f.host.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/pios.txt");
    auto cacheControl = seen[0].headers.equal_range("Cache-control");
    // Must hold before the next two lines, which dereference the iterator and step past it. The
    // step then has to reach the end of the range, which proves the header was sent exactly once.
    ASSERT_NE(cacheControl.first, cacheControl.second);
    EXPECT_EQ(cacheControl.first->second, "no-cache");
    EXPECT_EQ(std::next(cacheControl.first), cacheControl.second);

    RemoteFixture android({"android", false, {}});
    ASSERT_TRUE(android.setUp());
    // Goes over the list of instances instead of naming them, so an instance added to that list is
    // checked for its Android file as well.
    for (const RemoteInstance* r : remoteInstances()) {
        auto c = RemoteConfigCycle::create(android.game(), *r, {});
        EXPECT_EQ(c->remoteUrl(), android.host.base() + r->remoteFileAndroid) << r->name;
    }
}

TEST_F(RemoteCycleTest, AContentAddressThatIsNotHttpsIsNeverFetched) {
    for (const std::string& base :
         {std::string("http://127.0.0.1:1/"), std::string("ftp://x/"), std::string("")}) {
        SCOPED_TRACE(base);
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        // Replaces the fixture's own base before the cycle exists, so that the cycle never sees a
        // usable address.
        fx.game().options.startUpTables().contentHost = base;
        Heard heard;
        auto p = RemoteConfigCycle::create(fx.game(), promotionsRemote(), recordInto(heard));
        EXPECT_EQ(p->remoteUrl(), "");
        p->check();
        // No settle() comes first: without an address the check ends inside check() itself, with
        // the same event as a lost connection.
        EXPECT_EQ(fx.takeEvents("promodebug"), (Events{"rechecking", "connectionerror"}));
        auto b = RemoteConfigCycle::create(fx.game(), onlineBonusRemote(), recordInto(heard));
        b->check();
        // The cache variant treats the missing address as being offline and looks for its stored
        // document. There is none in this fixture, so nothing more is logged.
        EXPECT_EQ(fx.takeEvents("xcnsdebug"), (Events{"rechecking", "offlinefile"}));
        EXPECT_EQ(fx.game().services.http->pendingCount(), 0u);
    }
}

TEST_F(RemoteCycleTest, ASlowAnswerNeverHoldsAFrame) {
    // Real time is what this tests: six frames end long before a host that sleeps 4 s answers.
    // The margin is wide, so even a machine under heavy load runs six frames in it.
    f.host.answer("pios.txt", {200, R"({"date":"d1"})", "text/plain", 4000});
    auto p = RemoteConfigCycle::create(f.game(), promotionsRemote(), {});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(p->check());
    f.headless().wait(100);  // six frames while the host sleeps
    // The limit lies below the host's 4000 ms, so a check that waited for the answer would exceed
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3000));
    // Shows that the frames ran while the request was still open, not after an early answer or
    // failure.
    EXPECT_TRUE(p->pending());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(readWholeFile(f.doc("p.cfg")), "first");
}

// --- Throttle -------------------------------------------------------------------------------

struct ThrottleCase {
    const char* name;
    std::optional<std::string> storedStamp;  // relative "now-6" etc. built below
    bool passes;
};

// A check passes when more than 5 s lie between the stamp and now. With now = 1000, a stamp of 995
// is refused, 994 passes, and 1100 from a clock set back is refused. Text that is not a whole
// number counts as no stamp. The two extreme stamps guard the arithmetic: adding 5 to the largest
// or subtracting the smallest from now does not fit in 64 bits.
TEST_F(RemoteCycleTest, ThrottleReadsTheStampAndCountsOddStampsAsAbsent) {
    // Taken from `f` but used for stamps in each row's own fixture, and compared with the stamp
    // that one writes. This relies on both fixtures showing the same time; the row exactly at the
    // interval would change sides with a difference of one second.
    const long long now = f.game().nowSeconds();
    const std::vector<ThrottleCase> cases = {
        {"no stamp", std::nullopt, true},
        {"exactly the interval ago", std::to_string(now - 5), false},
        {"one second more", std::to_string(now - 6), true},
        {"clock set back", std::to_string(now + 100), false},
        {"not a number", "soon", true},
        {"not a whole number", std::to_string(now) + ".5", true},
        {"empty", "", true},
        {"largest stamp", "9223372036854775807", false},
        {"smallest stamp", "-9223372036854775808", true},
    };
    for (const ThrottleCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        fx.host.answer("pios.txt", {200, R"({"date":"d1"})"});
        if (c.storedStamp) fx.game().propertyBag->setProperty("laststartpromo", *c.storedStamp);
        auto p = RemoteConfigCycle::create(fx.game(), promotionsRemote(), {});
        EXPECT_EQ(p->check(), c.passes);
        // The stamp is stored before the answer arrives, whatever it brings.
        if (c.passes) {
            EXPECT_EQ(fx.storedSetting("laststartpromo"), std::to_string(now));
        }
        ASSERT_TRUE(fx.settle());
        // A refused check must not merely return false, it must also not reach the host.
        EXPECT_EQ(fx.host.hits("pios.txt"), c.passes ? 1 : 0);
    }
}

TEST_F(RemoteCycleTest, ARestartWithinTheIntervalIsThrottledByTheStoredStamp) {
    f.host.answer("xtra_ios.txt", {200, R"({"date":"b1","bonusActions":["rate"]})"});
    auto first = RemoteConfigCycle::create(f.game(), onlineBonusRemote(), {});
    runCheck(*first);
    // Clears the first run's events, so the list below belongs to the second cycle alone.
    f.takeEvents("xcnsdebug");

    // A new run on the same documents: the time in memory is 0 again, the file says "just now".
    f.advanceSeconds(3);
    Heard heard;
    auto second = RemoteConfigCycle::create(f.game(), onlineBonusRemote(), recordInto(heard));
    EXPECT_FALSE(second->check());
    // A throttled check of the cache variant still puts the stored document in force, so a quick
    // restart does not leave the feature without one. The marker variant just stops.
    EXPECT_EQ(f.takeEvents("xcnsdebug"), (Events{"notrechecking", "offlinefile"}));
    EXPECT_EQ(heard.inForce, std::vector<std::string>{R"({"bonusActions":["rate"],"date":"b1"})"});
    EXPECT_EQ(f.host.hits("xtra_ios.txt"), 1);
}

// --- Cache variant --------------------------------------------------------------------------

struct CacheCase {
    const char* name;
    // The exact text of bc.cfg before the check; without a value the file does not exist.
    std::optional<std::string> cacheBefore;
    RemoteAnswer answer;
    Events events;  // after "rechecking"
    bool accepted;
    // Compared as a dump with sorted keys, unlike the two cache fields, which hold the file's raw
    // text.
    std::optional<std::string> inForce;  // dump of the document put in force
    std::optional<std::string> cacheAfter;
};

// A usable download is compared with the stored document by date alone. Equal dates, or none on
// both sides, keep the stored one even if the lists differ; otherwise the new one is accepted,
// written and put in force. A refused or lost download falls back to the stored file. Example:
// stored d1 and downloaded d2 gives "notSameValueInFiles" and bc.cfg becomes the d2 text.
TEST_F(RemoteCycleTest, CacheVariantAcceptsChangedDocumentsAndFallsBackToTheStoredOne) {
    const std::string fresh = R"({"date":"d2","bonusActions":["rate","sms"]})";
    // The same document as `fresh`, as the handlers report it: keys sorted and no spaces.
    const std::string freshDump = R"({"bonusActions":["rate","sms"],"date":"d2"})";
    const std::string stored = R"({"date":"d1","bonusActions":["rate"]})";
    const std::string storedDump = R"({"bonusActions":["rate"],"date":"d1"})";
    auto doc = [](const std::string& json) { return RemoteAnswer{200, json}; };
    RemoteAnswer truncated = doc(fresh);
    truncated.truncated = true;
    // "jsonparserror" appears where text cannot be parsed, not where a parsed document has a wrong
    // field or the body is too large. "arrayerror_setUpBonusCoinsOnline" marks a stored document
    // without a usable list: with {"date":"d2"} stored and d2 downloaded, the dates match, so the
    // stored one is chosen and nothing goes into force. The file on disk stays as it was in that
    // case.
    const std::vector<CacheCase> cases = {
        {"no cache file",
         std::nullopt,
         doc(fresh),
         {"onlinefile", "noFileGetNewOne"},
         true,
         freshDump,
         fresh},
        {"other date",
         stored,
         doc(fresh),
         {"onlinefile", "notSameValueInFiles"},
         true,
         freshDump,
         fresh},
        {"same date keeps the stored document",
         R"({"date":"d2","bonusActions":["rate"]})",
         doc(fresh),
         {"onlinefile", "sameValues"},
         false,
         R"({"bonusActions":["rate"],"date":"d2"})",
         R"({"date":"d2","bonusActions":["rate"]})"},
        {"neither has a date",
         R"({"bonusActions":["rate"]})",
         doc(R"({"bonusActions":["sms"]})"),
         {"onlinefile", "sameValues"},
         false,
         R"({"bonusActions":["rate"]})",
         R"({"bonusActions":["rate"]})"},
        {"only the new one has a date",
         R"({"bonusActions":["rate"]})",
         doc(fresh),
         {"onlinefile", "notSameValueInFiles"},
         true,
         freshDump,
         fresh},
        // A date that is not text is refused, so what the stored document granted is never
        // reset and paid again.
        {"date as a number is refused",
         stored,
         doc(R"({"date":5,"bonusActions":["sms"]})"),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         storedDump,
         stored},
        {"date as null is refused",
         stored,
         doc(R"({"date":null,"bonusActions":["sms"]})"),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         storedDump,
         stored},
        {"date as a list is refused",
         stored,
         doc(R"({"date":["d2"],"bonusActions":["sms"]})"),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         storedDump,
         stored},
        {"date as true without a stored document is refused",
         std::nullopt,
         doc(R"({"date":true,"bonusActions":["sms"]})"),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         std::nullopt,
         std::nullopt},
        {"a stored document with a number date stays in force",
         R"({"date":1,"bonusActions":["rate"]})",
         doc(R"({"date":1,"bonusActions":["sms"]})"),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         R"({"bonusActions":["rate"],"date":1})",
         R"({"date":1,"bonusActions":["rate"]})"},
        {"stored file does not decode",
         "{broken",
         doc(fresh),
         {"onlinefile", "noOldbutNewFile"},
         true,
         freshDump,
         fresh},
        {"same date but the stored one is unusable",
         R"({"date":"d2"})",
         doc(fresh),
         {"onlinefile", "sameValues", "arrayerror_setUpBonusCoinsOnline"},
         false,
         std::nullopt,
         R"({"date":"d2"})"},
        {"HTML error page",
         stored,
         errorPage(),
         {"onlinefile", "jsonparserror", "error_noCorrectNewFile", "offlinefile"},
         false,
         storedDump,
         stored},
        {"required field of the wrong kind",
         stored,
         doc(R"({"date":"d2","bonusActions":"rate"})"),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         storedDump,
         stored},
        {"document over 256 KiB",
         stored,
         doc(hugeDocument()),
         {"onlinefile", "error_noCorrectNewFile", "offlinefile"},
         false,
         storedDump,
         stored},
        {"truncated answer", stored, truncated, {"offlinefile"}, false, storedDump, stored},
        {"offline without a cache file",
         std::nullopt,
         truncated,
         {"offlinefile"},
         false,
         std::nullopt,
         std::nullopt},
        {"offline with a broken cache file",
         "[[[",
         truncated,
         {"offlinefile", "jsonparserror", "arrayerror_setUpBonusCoinsOnline"},
         false,
         std::nullopt,
         "[[["},
        {"offline with a cache file lacking the list",
         R"({"date":"d1"})",
         truncated,
         {"offlinefile", "arrayerror_setUpBonusCoinsOnline"},
         false,
         std::nullopt,
         R"({"date":"d1"})"},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        if (c.cacheBefore) {
            ASSERT_TRUE(writeFileAtomically(fx.doc("bc.cfg"), *c.cacheBefore));
        }
        fx.host.answer("xtra_ios.txt", c.answer);
        Heard heard;
        auto cycle = RemoteConfigCycle::create(fx.game(), onlineBonusRemote(), recordInto(heard));
        cycle->check();
        ASSERT_TRUE(fx.settle());
        Events expected{"rechecking"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(fx.takeEvents("xcnsdebug"), expected);
        EXPECT_EQ(heard.accepted.size(), c.accepted ? 1u : 0u);
        // back() on an empty vector is undefined, so emptiness is tested first and mapped to
        // nullopt, which stands for nothing in force.
        EXPECT_EQ(heard.inForce.empty() ? std::nullopt : std::optional(heard.inForce.back()),
                  c.inForce);
        // The comparison above sees only the last entry; this one makes sure a document is not put
        // in force twice in one check.
        EXPECT_EQ(heard.inForce.size(), c.inForce ? 1u : 0u);
        EXPECT_EQ(readWholeFile(fx.doc("bc.cfg")), c.cacheAfter);
        EXPECT_TRUE(fx.temporaryFiles().empty());
    }
}

TEST_F(RemoteCycleTest, TheAcceptedBodyIsCachedByteForByteAndThePreviousDocumentIsPassedOn) {
    // Odd spacing and a final newline, which would be lost if the cache were written from the
    // parsed document instead of the received bytes.
    const std::string first = "{ \"date\" : \"d1\",\n  \"bonusActions\" : [\"rate\"] }\n";
    f.host.answer("xtra_ios.txt", {200, first});
    Heard heard;
    auto cycle = RemoteConfigCycle::create(f.game(), onlineBonusRemote(), recordInto(heard));
    runCheck(*cycle);
    EXPECT_EQ(readWholeFile(f.doc("bc.cfg")), first);

    // Long enough to get past this instance's interval; otherwise the second check would be
    // throttled and d2 never fetched.
    f.advanceSeconds(11);
    f.host.answer("xtra_ios.txt", {200, R"({"date":"d2","bonusActions":["sms"]})"});
    runCheck(*cycle);
    EXPECT_EQ(heard.previous,
              (std::vector<std::string>{"none", R"({"bonusActions":["rate"],"date":"d1"})"}));
    ASSERT_NE(cycle->documentInForce(), nullptr);
    EXPECT_EQ(cycle->documentInForce()->value("date", ""), "d2");
}

// A failed cache write (a full disk, a read-only folder, something in the file's place) must
// never cost the document in force: nothing is accepted, the one in force stays, and the next
// check tries the new document again.
TEST_F(RemoteCycleTest, ACacheThatCannotBeWrittenAcceptsNothingAndKeepsTheDocumentInForce) {
    const std::string d1 = R"({"date":"d1","bonusActions":["rate"]})";
    const std::string d2 = R"({"date":"d2","bonusActions":["sms"]})";
    f.host.answer("xtra_ios.txt", {200, d1});
    Heard heard;
    auto cycle = RemoteConfigCycle::create(f.game(), onlineBonusRemote(), recordInto(heard));
    runCheck(*cycle);
    ASSERT_EQ(heard.inForce.size(), 1u);

    std::filesystem::remove(f.doc("bc.cfg"));
    // Takes away the stored file and blocks its place. The first document now lives only in the
    // cycle's memory, which is what must survive.
    std::filesystem::create_directory(f.doc("bc.cfg"));
    f.takeEvents("xcnsdebug");
    f.advanceSeconds(11);
    f.host.answer("xtra_ios.txt", {200, d2});
    runCheck(*cycle);
    EXPECT_EQ(f.takeEvents("xcnsdebug"),
              (Events{"rechecking", "onlinefile", "noOldbutNewFile", "errorhandlingfile"}));
    // The one entry is from the first check. Acceptance waits for the write, because a feature
    // told of d2 without a stored copy would be told of it again after the next check.
    EXPECT_EQ(heard.accepted.size(), 1u) << "the acceptance steps wait for the kept document";
    EXPECT_EQ(heard.inForce.size(), 1u);
    ASSERT_NE(cycle->documentInForce(), nullptr);
    EXPECT_EQ(cycle->documentInForce()->value("date", ""), "d1");

    std::filesystem::remove(f.doc("bc.cfg"));
    f.advanceSeconds(11);
    runCheck(*cycle);
    EXPECT_EQ(readWholeFile(f.doc("bc.cfg")), d2);
    ASSERT_EQ(heard.accepted.size(), 2u);
    // The file was removed, so d1 as the previous document can only have come from memory.
    EXPECT_EQ(heard.previous.back(), R"({"bonusActions":["rate"],"date":"d1"})");
    EXPECT_EQ(cycle->documentInForce()->value("date", ""), "d2");
}

TEST(RemoteCycleWriteFaults, InAReadOnlyFolderTheStoredDocumentGoesIntoForceUntouched) {
    // Before the game exists, so that every thread it starts lacks the override as well.
    test::FileModesApply modes;
    // A local fixture instead of the RemoteCycleTest member, because that one would be built
    // before `modes`.
    RemoteFixture f;
    ASSERT_TRUE(f.setUp());
    const std::string stored = R"({"date":"d1","bonusActions":["rate"]})";
    ASSERT_TRUE(writeFileAtomically(f.doc("bc.cfg"), stored));
    f.host.answer("xtra_ios.txt", {200, R"({"date":"d2","bonusActions":["sms"]})"});
    Heard heard;
    auto cycle = RemoteConfigCycle::create(f.game(), onlineBonusRemote(), recordInto(heard));
    // Removed only after the stored document is written, since that write needs the folder too.
    std::filesystem::permissions(f.game().paths.documents, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    cycle->check();
    // Kept in a variable so the permissions are restored before anything is asserted. An ASSERT
    // here would leave the test with the folder still read-only, and later clean-up in it would
    // fail.
    const bool settled = f.settle();
    std::filesystem::permissions(f.game().paths.documents, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(settled);
    // Unlike a failed write with a document already in force, nothing is in force yet here. The
    // failed write is therefore followed by "offlinefile", and the stored d1 is used.
    EXPECT_EQ(f.takeEvents("xcnsdebug"), (Events{"rechecking", "onlinefile", "notSameValueInFiles",
                                                 "errorhandlingfile", "offlinefile"}));
    EXPECT_TRUE(heard.accepted.empty());
    EXPECT_EQ(heard.inForce, std::vector<std::string>{R"({"bonusActions":["rate"],"date":"d1"})"});
    EXPECT_EQ(readWholeFile(f.doc("bc.cfg")), stored);
    EXPECT_TRUE(f.temporaryFiles().empty());
}

// `keep` is true, so the new document has to be stored in pc.cfg before p.cfg takes its date. In
// the other order a failed write would leave marker d2 without its document, and the next check
// would count d2 as a repeat and not deliver it.
TEST_F(RemoteCycleTest, AMarkerTakesTheNewDateOnlyOnceTheKeptDocumentIsWritten) {
    ASSERT_TRUE(writeFileAtomically(f.doc("p.cfg"), "d1"));
    std::filesystem::create_directory(f.doc("pc.cfg"));
    const std::string body = R"({"date":"d2","promopairs":{}})";
    f.host.answer("pios.txt", {200, body});
    Heard heard;
    auto cycle = RemoteConfigCycle::create(f.game(), promotionsRemote(), recordInto(heard, true));
    runCheck(*cycle);
    EXPECT_EQ(f.takeEvents("moreappsdebug"), Events{"errorhandlingfile"});
    EXPECT_EQ(readWholeFile(f.doc("p.cfg")), "d1") << "still new at the next check";

    std::filesystem::remove(f.doc("pc.cfg"));
    f.advanceSeconds(6);
    runCheck(*cycle);
    // The same date twice: the failed write left marker d1, so the second download of d2 was new
    // again and not a repeat.
    EXPECT_EQ(heard.newDates, (std::vector<std::string>{"d2", "d2"}));
    EXPECT_EQ(readWholeFile(f.doc("pc.cfg")), body);
    EXPECT_EQ(readWholeFile(f.doc("p.cfg")), "d2");
    EXPECT_EQ(heard.repeats, 0);
}

struct ActivatedCase {
    const char* name;
    // Raw JSON text placed in the document as it stands. CODE is a placeholder that the test
    // replaces with the game's code.
    const char* activated;  // the `activated` member, or nullptr for none
    bool built;
};

// If the document has an `activated` map, it must hold this game's code with the text "true". A
// missing code, another text or the boolean true all refuse the document, while a value that is no
// map is ignored as if absent.
TEST_F(RemoteCycleTest, TheCarouselNeedsItsGameActivatedWhenTheDocumentSaysWhich) {
    const std::string code = f.game().options.tables().quorvelID;
    const std::vector<ActivatedCase> cases = {
        {"no activated map", nullptr, true},
        {"activated for this game", "{\"CODE\":\"true\"}", true},
        {"switched off for this game", "{\"CODE\":\"false\"}", false},
        {"boolean true is not the text", "{\"CODE\":true}", false},
        {"game code missing", "{\"g1\":\"true\"}", false},
        {"activated of the wrong kind is ignored", "\"false\"", true},
    };
    for (const ActivatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        const std::string old = R"({"date":"old","order":["a"]})";
        ASSERT_TRUE(writeFileAtomically(fx.doc("mc.cfg"), old));
        std::string activated = c.activated ? c.activated : "";
        // Replaces the four letters of CODE at their first occurrence; rows without it, such as
        // the one for another game, stay unchanged.
        if (auto at = activated.find("CODE"); at != std::string::npos)
            activated.replace(at, 4, code);
        // For the second row this gives
        // {"date":"new","order":["a","b"],"activated":{"CODE":"true"}} with the real code in place
        // of CODE. Without a map the member is left out entirely.
        const std::string body = std::string(R"({"date":"new","order":["a","b"])") +
                                 (c.activated ? ",\"activated\":" + activated : "") + "}";
        fx.host.answer("mc.txt", {200, body});
        Heard heard;
        auto cycle = RemoteConfigCycle::create(fx.game(), carouselRemote(), recordInto(heard));
        cycle->check();
        ASSERT_TRUE(fx.settle());
        const Events events = fx.takeEvents("morecarouseldebug");
        // The stored document has no `activated` map and would pass by itself, yet nothing is in
        // force after a refusal. A switched-off download does not fall back to the stored one,
        // which is why the events end without "offlinefile".
        EXPECT_EQ(heard.inForce.size(), c.built ? 1u : 0u);
        EXPECT_EQ(readWholeFile(fx.doc("mc.cfg")), c.built ? body : old);
        if (!c.built) {
            EXPECT_EQ(events, (Events{"rechecking", "onlinefile", "error_deActivatedApp"}));
        }
    }
}

// The stored document stands in when no new one comes (the check is too soon, the host sends
// something unusable), and it is held to the same check as a downloaded one.
TEST_F(RemoteCycleTest, AStoredCarouselSwitchedOffForThisGameIsNotPutInForce) {
    const std::string code = f.game().options.tables().quorvelID;
    struct Case {
        const char* name;
        bool tooSoon;  // else the host answers with an error page
        // Inserted between quotes as the value for this game's code, so it is the text "true" or
        // "false" and not a boolean.
        const char* state;
        bool built;
    };
    const Case cases[] = {
        {"too soon, switched off", true, "false", false},
        {"too soon, switched on", true, "true", true},
        {"broken answer, switched off", false, "false", false},
        {"broken answer, switched on", false, "true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        const std::string stored =
            R"({"date":"old","order":["a"],"activated":{")" + code + R"(":")" + c.state + R"("}})";
        ASSERT_TRUE(writeFileAtomically(fx.doc("mc.cfg"), stored));
        const RemoteInstance& r = carouselRemote();
        // A stamp of this very second makes the check too soon. The error page set below is then
        // never requested, and the stored document is reached by the other path.
        if (c.tooSoon) fx.game().propertyBag->setProperty(r.lastCheckKey, fx.game().nowSeconds());
        fx.host.answer("mc.txt", errorPage(500));
        Heard heard;
        auto cycle = RemoteConfigCycle::create(fx.game(), r, recordInto(heard));
        cycle->check();
        ASSERT_TRUE(fx.settle());
        const Events events = fx.takeEvents("morecarouseldebug");
        EXPECT_EQ(heard.inForce.size(), c.built ? 1u : 0u);
        EXPECT_EQ(cycle->documentInForce() != nullptr, c.built);
        // Counted rather than compared as a full list, because the two paths log different events
        // before it. Exactly one is expected, so the check may not run twice on the same document.
        EXPECT_EQ(std::count(events.begin(), events.end(), "error_deActivatedApp"),
                  c.built ? 0 : 1);
        EXPECT_EQ(readWholeFile(fx.doc("mc.cfg")), stored) << "the stored document stays";
    }
}

// A switch key of "false" ends the check before anything else: no event, no request and no stored
// document in force. It also sets the stamp back to 0, so that lifting the switch is not delayed
// by an earlier check.
TEST_F(RemoteCycleTest, ASwitchKeyStoredAsFalseStopsBeforeTheThrottle) {
    for (const RemoteInstance* r : {&onlineBonusRemote(), &carouselRemote()}) {
        SCOPED_TRACE(r->name);
        RemoteFixture fx;
        ASSERT_TRUE(fx.setUp());
        fx.game().propertyBag->setProperty(r->switchKey, "false");
        // Without the reset this stamp would throttle the second check below, as the clock does
        // not advance in between.
        fx.game().propertyBag->setProperty(r->lastCheckKey, fx.game().nowSeconds());
        // Has the list each of the two instances needs, so the stored document is usable for both
        // and only the switch can keep it out of force.
        ASSERT_TRUE(writeFileAtomically(fx.doc(r->cacheFile), R"({"order":[],"bonusActions":[]})"));
        Heard heard;
        auto cycle = RemoteConfigCycle::create(fx.game(), *r, recordInto(heard));
        EXPECT_FALSE(cycle->check());
        EXPECT_EQ(fx.storedSetting(r->lastCheckKey), "0");
        EXPECT_EQ(fx.takeEvents(r->category), Events{});
        EXPECT_TRUE(heard.inForce.empty());

        // Lifted: the next check goes out at once.
        fx.game().propertyBag->setProperty(r->switchKey, "true");
        EXPECT_TRUE(cycle->check());
        ASSERT_TRUE(fx.settle());
        // One hit after two checks: the switched-off one never reached the host.
        EXPECT_EQ(
            fx.host.hits(fx.game().device.isAndroid ? r->remoteFileAndroid : r->remoteFileIos), 1);
    }
}

}  // namespace
}  // namespace kb
