/*
 * Tests the carousel at three levels: JSON documents turned into app records, one row built on a
 * bare headless game, and a whole game started against a loopback host. The started-game tests
 * share an order of steps: register the host's answers and place files or settings, call start(),
 * then settle(), and look at nodes, files, hit counts and events after that. To make a running
 * game ask for the document again, a test changes the answer, sets laststartmorecarousel back to 0
 * and calls refreshCarousel. The write-fault test builds on the same fixture and takes write
 * permission from the documents folder between two rounds.
 */
#include "promo/carousel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/picture_fetch.h"

#include <string>
#include <vector>

#include "core/seams.h"
#include "engine/scroll_view.h"
#include "engine/stage.h"
#include "helpers/file_permissions.h"
#include "helpers/headless_game.h"
#include "menus/main_group.h"
#include "menus/menu_test_support.h"
#include "platform/atomic_file.h"
#include "promo/carousel_fields.h"
#include "promo/carousel_row.h"
#include "promo/remote_config.h"
#include "promo/remote_fixture.h"
#include "storage/property_bag.h"

namespace kb {
namespace {

using test::findIn;
using test::findShown;
using test::textOf;

// Malformed text makes the library throw, so a typing error in a literal ends the test as a
// failure instead of giving an empty document.
nlohmann::json parse(const std::string& text) {
    return nlohmann::json::parse(text);
}

// Keeps the order of the apps, so one comparison of the result checks which apps were chosen, how
// many and in what sequence.
std::vector<std::string> ids(const std::vector<CarouselApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) out.push_back(a.id);
    return out;
}

TEST(CarouselFields, OnlyPlainNamesAreIconIds) {
    // The names of 64 and 65 letters pin the length limit from both sides. Dots, slashes and
    // spaces matter because an id becomes part of a file name, and \xc3\xa9 is an accented letter
    // in UTF-8, which shows that letters outside ASCII are refused too.
    for (auto [id, ok] : std::vector<std::pair<std::string, bool>>{{"wordz", true},
                                                                   {"g-18_pro", true},
                                                                   {std::string(64, 'a'), true},
                                                                   {std::string(65, 'a'), false},
                                                                   {"", false},
                                                                   {"../p", false},
                                                                   {"a/b", false},
                                                                   {"a.png", false},
                                                                   {"a b", false},
                                                                   {"caf\xc3\xa9", false}})
        EXPECT_EQ(isIconId(id), ok) << id;
}

TEST(CarouselFields, TheListFollowsTheMostSpecificOrderAndSkipsWhatItCannotUse) {
    // For g17 in French the closest key is order_g17_fr, but it holds a text and is passed over,
    // so order_g17 supplies the list. Of its five entries x has no record, ../d is refused
    // although it has one, and 5 is no text, which leaves c and e.
    const auto doc = parse(R"({
        "order": ["a"], "order_de": ["b"], "order_g17": ["c", "x", "../d", "e", 5],
        "order_g17_fr": "not a list",
        "apps": {"a": {}, "b": {}, "c": {"name_en": "Cee", "name_fr": "Cé"},
                 "e": {"name_en": 7, "desc_en": "Eee", "newtext_en": "NEW"}, "../d": {}}})");
    std::vector<std::string> refused;
    const auto fr = carouselApps(doc, "g17", "fr", false, &refused);
    EXPECT_EQ(ids(fr), (std::vector<std::string>{"c", "e"})) << "x has no record; ../d is refused";
    // The refused list takes ids with a forbidden form. The missing record of x and the number 5
    // are dropped without an entry here.
    EXPECT_EQ(refused, (std::vector<std::string>{"../d"}));
    // The French name wins over name_en, while the second app has English fields alone and falls
    // back to them for its description and badge text.
    EXPECT_EQ(fr[0].name, "Cé");
    EXPECT_EQ(fr[1].name, "Quiz App") << "a name that is not a text counts as absent";
    EXPECT_EQ(fr[1].desc, "Eee");
    EXPECT_EQ(fr[1].button, "FREE!");
    EXPECT_EQ(fr[1].newText, "NEW");
    // An absent badge text stays an empty optional rather than becoming an empty string or a
    // default, unlike the name and the button.
    EXPECT_FALSE(fr[0].newText.has_value());

    // With no list for g17 the language decides: German finds order_de, while Swedish has no list
    // of its own and ends at the plain order.
    const auto noCode = parse(R"({"order": ["a"], "order_de": ["b"], "apps": {"a": {}, "b": {}}})");
    EXPECT_EQ(ids(carouselApps(noCode, "g17", "de", false)), std::vector<std::string>{"b"});
    EXPECT_EQ(ids(carouselApps(noCode, "g17", "sv", false)), std::vector<std::string>{"a"});
    // Without an apps object no id has a record, so the result is an empty list and not an error.
    EXPECT_TRUE(carouselApps(parse(R"({"order": ["a"]})"), "g17", "en", false).empty());
}

TEST(CarouselFields, LinksFollowThePlatformAndOnlyWebAddressesAreKept) {
    struct Case {
        std::string record;
        bool android;
        std::string link;
    };
    // All cases are read in German. The first shows link_de winning over link_en, the next three
    // that android_link_en wins on Android, is ignored elsewhere, and gives way to link_en when
    // absent. The script case needs the longer raw string delimiter because its text contains a
    // closing bracket followed by a quote, which would end the plain form early.
    for (const Case& c : std::vector<Case>{
             {R"({"link_en": "https://a.example/en", "link_de": "https://a.example/de"})", false,
              "https://a.example/de"},
             {R"({"link_en": "https://a.example/en"})", true, "https://a.example/en"},
             {R"({"link_en": "https://a.example/en", "android_link_en": "https://p.example/en"})",
              true, "https://p.example/en"},
             {R"({"link_en": "https://a.example/en", "android_link_en": "https://p.example/en"})",
              false, "https://a.example/en"},
             {R"j({"link_en": "javascript:alert(1)"})j", false, ""},
             {R"({"link_en": "file:///etc/passwd"})", false, ""},
             {R"({"link_en": "/relative"})", false, ""},
             {R"({"link_en": ["https://a.example"]})", false, ""}}) {
        const auto doc = parse(R"({"order": ["a"], "apps": {"a": )" + c.record + "}}");
        const auto apps = carouselApps(doc, "g17", "de", c.android);
        // A refused link costs the app its address and not its place in the list. The check must
        // stop the test here, since the next line indexes the first element.
        ASSERT_EQ(apps.size(), 1u) << c.record;
        EXPECT_EQ(apps[0].link, c.link) << c.record << " android " << c.android;
    }
}

TEST(CarouselFields, TheDocumentCheckNamesWhatTheGameWouldIgnore) {
    // Each flaw is of another kind: an id with a forbidden form, a headline and a name that are
    // numbers, and a link whose scheme is not a web one.
    const auto issues = carouselDocumentIssues(parse(R"({
        "order": ["ok", "../bad"], "headline_de": 3,
        "apps": {"ok": {"name_en": 1, "link_en": "ftp://x"}}})"));
    // Searches for a part of an issue, so the wording of the messages can change as long as the
    // field or value is still named.
    auto mentions = [&](const std::string& s) {
        for (const auto& l : issues)
            if (l.find(s) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("../bad"));
    EXPECT_TRUE(mentions("headline_de"));
    EXPECT_TRUE(mentions("apps.ok.name_en"));
    EXPECT_TRUE(mentions("ftp://x"));
    // Empty but present members are valid, so a document that offers nothing raises no issue.
    EXPECT_TRUE(carouselDocumentIssues(parse(R"({"order": [], "apps": {}})")).empty());
}

TEST(CarouselRows, AnIconIsDecodedOnceWhetherItShipsWithTheGameOrWasKept) {
    test::HeadlessGame hg;
    Game& g = hg.game();
    // The folder has to exist before the icon is written into it. The id "kept" then stands for a
    // downloaded icon, while "empty" matches a picture among the game's own assets.
    std::filesystem::create_directories(carouselIconDir(g));
    ASSERT_TRUE(writeFileAtomically(
        carouselIconPath(g, "kept"),
        readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_moreapps/empty.png")
            .value_or("")));
    for (const char* id : {"empty", "kept"}) {
        SCOPED_TRACE(id);
        CarouselApp app;
        app.id = id;
        // The counter runs on for the whole game, so each pass measures its own difference.
        const uint64_t before = g.res().imageDecodeCount();
        auto row = createCarouselRow(g, app, {});
        g.stage().root().insert(row);
        // Waits until no picture is pending, for at most 200 steps of 16 ms, so that a decode that
        // gets stuck fails the test instead of hanging it.
        for (int i = 0; i < 200 && g.res().pendingPictures() > 0; ++i) hg.wait(16);
        // The row holds its icon weakly, so a null here means that no icon node was made or that
        // it is already gone.
        ASSERT_NE(row->icon.lock(), nullptr);
        // The row's own pictures (background, frame, button) are decoded once for all rows.
        const uint64_t frameArt = std::string(id) == "empty" ? 3 : 0;
        // The first pass expects 1 + 3 = 4 decodes and the second 1 + 0 = 1, so "empty" has to
        // come first in the loop. An icon decoded twice would give 5 or 2.
        EXPECT_EQ(g.res().imageDecodeCount() - before, 1 + frameArt);
    }
}

// A game on a loopback content host whose main menu shows the carousel.
class CarouselTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(f.setUp());
        icon = readWholeFile(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_moreapps/empty.png")
                   .value_or("");
        // An empty icon would make the later file comparisons meaningless, and serveIcon reads an
        // empty body as a request for the default picture.
        ASSERT_FALSE(icon.empty());
    }
    Game& game() { return f.game(); }
    // What the game reads while starting must be in place before this call. The 700 ms let the
    // main menu come up, but downloads may still be on their way, which is why settle() follows.
    void start() {
        startGame(game());
        f.headless().wait(700);
    }
    // Runs frames until every request has ended, everything written is on disk and the menu had
    // a frame to show it. A document is used only once it is kept on disk, and the icons it
    // names are asked for then, so the writer is drained on every round, not only at the end.
    void settle() {
        // Each round advances a frame, drains the writer and then asks whether requests, pictures,
        // the fetcher and the writer are all idle. One finished step can start the next, so they
        // must be idle in the same round. The fetcher may not exist, which counts as idle. A
        // timeout ends this helper alone, and the calling test goes on with its failure recorded.
        ASSERT_TRUE(f.pollUntil([&] {
            f.headless().wait(16);
            game().services.files->drain();
            return game().services.http->pendingCount() == 0 &&
                   game().res().pendingPictures() == 0 &&
                   (!game().pictureFetcher || game().pictureFetcher->pending() == 0) &&
                   !game().services.files->busy();
        }));
        f.headless().wait(16);
    }
    std::string url(const std::string& path) { return f.host.base() + path; }
    // An empty body means the real icon. The content type stays image/png whatever the body holds,
    // so the HTML case has to be recognised by its bytes and not by its type.
    void serveIcon(const std::string& name, int status = 200, std::string body = "") {
        f.host.answer(name, testing::RemoteAnswer{status, body.empty() ? icon : body, "image/png"});
    }
    // Gives null when no such row is shown, and several tests compare with that. Follow the
    // pointer only where the row is known to exist.
    Node* row(const std::string& id) { return findShown(f.headless(), "carousel.row." + id); }

    // The fixed positions in the tests depend on this device: its screen is 320 wide and 568 high,
    // so 160 is the middle.
    test::RemoteFixture f{test::RemoteFixtureOptions{"iphone5", false}};
    std::string icon;
};

TEST_F(CarouselTest, RowsStandInOrderWithTheirIconsAndOnlyGoodDownloadsAreKept) {
    serveIcon("i/good.png");
    serveIcon("i/missing.png", 404);
    serveIcon("i/notimage.png", 200, "<html>hello</html>");
    // Six ids lead to four rows. "../escape" is refused for its form and "norecord" has no app
    // entry, while "missing" and "notimage" keep their rows although their icons cannot be used.
    f.host.answerJson("mc.txt", R"({"date": "1", "headline_en": "More games",
        "order": ["good", "../escape", "missing", "notimage", "norecord", "own"],
        "apps": {
          "good": {"name_en": "Good", "image": ")" +
                                    url("i/good.png") + R"("},
          "../escape": {"image": ")" +
                                    url("i/good.png") + R"("},
          "missing": {"image": ")" + url("i/missing.png") +
                                    R"("},
          "notimage": {"image": ")" +
                                    url("i/notimage.png") + R"(", "newtext_en": "NEW"},
          "own": {"name_en": "Own"}}})");
    // Kept as "<id>.png" beside the game's files by an earlier version: moved into the icon
    // folder at the first start and shown from there.
    ASSERT_TRUE(writeFileAtomically(game().paths.documents / "own.png", icon));
    start();
    settle();

    std::vector<std::string> shown;
    Node* list = findShown(f.headless(), "carousel.list");
    ASSERT_NE(list, nullptr);
    auto* view = dynamic_cast<ScrollView*>(list);
    // The rows are children of the scrolled content and not of the view itself.
    for (const auto& c : view->content().children()) shown.push_back(c->name);
    EXPECT_EQ(shown, (std::vector<std::string>{"carousel.row.good", "carousel.row.missing",
                                               "carousel.row.notimage", "carousel.row.own"}));
    // Rows are 80 apart, the first at 40 and the second at 40 + 80 = 120.
    EXPECT_DOUBLE_EQ(row("good")->y, 40);
    EXPECT_DOUBLE_EQ(row("missing")->y, 120);
    EXPECT_EQ(textOf(findIn(*findShown(f.headless(), "carousel.headline"), "text")), "More games");

    const auto& docs = game().paths.documents;
    EXPECT_EQ(readWholeFile(carouselIconPath(game(), "good")), icon);
    EXPECT_EQ(readWholeFile(carouselIconPath(game(), "own")), icon);
    EXPECT_FALSE(std::filesystem::exists(docs / "own.png"));
    EXPECT_FALSE(std::filesystem::exists(carouselIconPath(game(), "missing")));
    EXPECT_FALSE(std::filesystem::exists(carouselIconPath(game(), "notimage")));
    // Joined unchecked to the documents folder, "../escape" would name a file in its parent, so
    // the test looks there.
    EXPECT_FALSE(std::filesystem::exists(docs.parent_path() / "escape.png"));
    EXPECT_TRUE(f.temporaryFiles().empty());
    // The refused entry carries the same address as "good", so a download for it would show up as
    // a second hit.
    EXPECT_EQ(f.host.hits("i/good.png"), 1) << "the refused id fetched nothing";

    EXPECT_NE(findIn(*row("good"), "icon"), nullptr) << "a downloaded icon is shown";
    EXPECT_EQ(findIn(*row("missing"), "icon"), nullptr) << "a failed icon leaves the frame empty";
    EXPECT_EQ(findIn(*row("notimage"), "icon"), nullptr);
    EXPECT_NE(findIn(*row("own"), "icon"), nullptr);
    EXPECT_NE(findIn(*row("notimage"), "badge"), nullptr);
    EXPECT_EQ(findIn(*row("good"), "badge"), nullptr);
    const auto events = f.takeEvents("morecarouseldebug");
    // The two failures are the 404 and the HTML body. "own" has no image address and adds none.
    // The one skipped id is "../escape"; "norecord" is passed over without this event.
    EXPECT_EQ(std::count(events.begin(), events.end(), "error_couldNotGetIcon"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "skippedAppId"), 1);
}

TEST_F(CarouselTest, NewIconsAreAskedForOnlyByPlainNames) {
    serveIcon("i/a.png");
    // This is the file that "../victim" would reach from the documents folder, so its contents
    // reveal any write or deletion made through that id.
    const std::filesystem::path outside = game().paths.documents.parent_path() / "victim.png";
    ASSERT_TRUE(writeFileAtomically(outside, "keep me"));
    ASSERT_TRUE(writeFileAtomically(game().paths.documents / "a.png", icon));
    // The stored document has another date than the served one, so the served one counts as new
    // and its request to update icons takes effect. The flag is the text "true" and not a JSON
    // boolean.
    ASSERT_TRUE(writeFileAtomically(game().paths.documents / "mc.cfg",
                                    R"({"date": "old", "order": ["a"], "apps": {"a": {}}})"));
    f.host.answerJson("mc.txt", R"({"date": "new", "shouldupdateicons": "true",
        "order": ["a", "../victim", "..", "."],
        "apps": {"a": {"image": ")" +
                                    url("i/a.png") + R"("}}})");
    start();
    settle();
    EXPECT_EQ(readWholeFile(outside), "keep me");
    // The icon kept from before would have been enough to show the row, so a hit proves that it
    // was dropped first.
    EXPECT_EQ(f.host.hits("i/a.png"), 1) << "the deleted icon is fetched again";
    EXPECT_EQ(readWholeFile(carouselIconPath(game(), "a")), icon);
    EXPECT_FALSE(std::filesystem::exists(game().paths.documents / "a.png"));
    // The ids "." and ".." name folders when joined to a path, so the documents folder itself must
    // still be there.
    EXPECT_TRUE(std::filesystem::is_directory(game().paths.documents));
}

TEST_F(CarouselTest, ServerIdsNeverNameTheGamesOwnFiles) {
    // "p" is also the promotion picture's name.
    serveIcon("i/p.png");
    const std::string promo = "the promotion picture";
    const auto& docs = game().paths.documents;
    ASSERT_TRUE(writeFileAtomically(docs / "p.png", promo));
    std::filesystem::create_directories(carouselIconDir(game()));
    // The content differs from the served icon, so the comparison at the end can tell a fresh
    // download from a file left alone. With this file and p.png both present, the test also covers
    // an icon and a game file that share a name.
    ASSERT_TRUE(writeFileAtomically(carouselIconPath(game(), "p"), "an old icon"));
    ASSERT_TRUE(writeFileAtomically(docs / "mc.cfg",
                                    R"({"date": "old", "order": ["p"], "apps": {"p": {}}})"));
    f.host.answerJson("mc.txt", R"({"date": "new", "shouldupdateicons": "true", "order": ["p"],
        "apps": {"p": {"image": ")" +
                                    url("i/p.png") + R"("}}})");
    start();
    settle();
    EXPECT_EQ(readWholeFile(docs / "p.png"), promo) << "neither deleted nor written over";
    EXPECT_EQ(f.host.hits("i/p.png"), 1) << "the old icon was deleted, so it is fetched again";
    EXPECT_EQ(readWholeFile(carouselIconPath(game(), "p")), icon);
    EXPECT_NE(findIn(*row("p"), "icon"), nullptr);
}

// The game's files on a disk that refuses writes for a while: the file modes apply to the
// test and to every thread its game starts.
class CarouselWriteFaultTest : public CarouselTest {
  protected:
    // On POSIX systems a folder without write permission refuses to have files created, renamed or
    // deleted directly in it, while reading goes on. The change does not reach into subfolders.
    void setDocumentsWritable(bool writable) {
        std::filesystem::permissions(
            game().paths.documents, std::filesystem::perms::owner_write,
            writable ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
    }
    // GoogleTest runs this even after a failed ASSERT, so the folder is not left read-only for the
    // cleanup.
    void TearDown() override { setDocumentsWritable(true); }

    test::FileModesApply modes;
};

TEST_F(CarouselWriteFaultTest, ANewDocumentThatCannotBeKeptLeavesTheIconsAndTheListInForce) {
    serveIcon("i/a.png");
    const std::string first = R"({"date": "1", "order": ["a"],
        "apps": {"a": {"name_en": "A", "image": ")" +
                              url("i/a.png") + R"("}}})";
    f.host.answerJson("mc.txt", first);
    start();
    settle();
    // The first round must have left a shown icon and one download, or the unchanged state checked
    // later would prove nothing.
    ASSERT_NE(findIn(*row("a"), "icon"), nullptr);
    ASSERT_EQ(f.host.hits("i/a.png"), 1);

    // The new document asks for fresh icons, but it cannot be kept.
    f.host.answerJson("mc.txt", R"({"date": "2", "shouldupdateicons": "true", "order": ["a"],
        "apps": {"a": {"name_en": "A", "image": ")" +
                                    url("i/a.png") + R"("}}})");
    setDocumentsWritable(false);
    // Throws away the events of the first round, so the search below sees those of the refused
    // document alone.
    f.takeEvents("morecarouseldebug");
    // Makes the last check look long past, otherwise the refresh could find it too early to ask
    // the host again.
    game().propertyBag->setProperty("laststartmorecarousel", 0);
    game().features.refreshCarousel(game());
    settle();
    // Builds the list anew, so the row found below comes from the stored document and not from
    // nodes that outlived the refresh.
    reCreateMainMenu(game());
    settle();
    const auto events = f.takeEvents("morecarouseldebug");
    EXPECT_NE(std::find(events.begin(), events.end(), "errorhandlingfile"), events.end());
    EXPECT_EQ(readWholeFile(carouselIconPath(game(), "a")), icon) << "the icon is not deleted";
    // The document is stored exactly as it was served, so the texts can be compared directly.
    EXPECT_EQ(readWholeFile(game().paths.documents / "mc.cfg"), first);
    ASSERT_NE(row("a"), nullptr) << "the stored list stays in force";
    EXPECT_NE(findIn(*row("a"), "icon"), nullptr);
    EXPECT_EQ(f.host.hits("i/a.png"), 1);

    // Once the disk takes it, the same document is accepted and its icons are fetched anew.
    setDocumentsWritable(true);
    // The host still serves the document dated 2. Its failed storing must not have marked it as
    // known, or this round would skip it and leave the hit count at 1.
    game().propertyBag->setProperty("laststartmorecarousel", 0);
    game().features.refreshCarousel(game());
    settle();
    EXPECT_EQ(f.host.hits("i/a.png"), 2);
    EXPECT_NE(readWholeFile(game().paths.documents / "mc.cfg"), first);
    EXPECT_NE(findIn(*row("a"), "icon"), nullptr);
}

TEST_F(CarouselTest, ARowOpensItsLinkOnReleaseAndADragOnlyScrolls) {
    f.host.answerJson("mc.txt", R"j({"date": "1", "order": ["a", "b", "c", "d"],
        "apps": {"a": {"link_en": "https://a.example/"}, "b": {"link_en": "javascript:x()"},
                 "c": {}, "d": {}}})j");
    start();
    settle();
    // A reference to the live list, so later taps show up without fetching it again.
    auto& opened = game().services.urls->opened;
    const Rect a = row("a")->contentBounds();
    f.headless().tap(a.x + a.w / 2, a.y + a.h / 2);
    // Stops the test when nothing was opened, because back() on an empty vector is undefined.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), "https://a.example/");
    EXPECT_TRUE(
        test::contains(game().services.analytics->events, "morecaro_link_open_https://a.example/"));

    // A refused link counts as none: the maker's site opens instead.
    const Rect b = row("b")->contentBounds();
    f.headless().tap(b.x + b.w / 2, b.y + b.h / 2);
    ASSERT_EQ(opened.size(), 2u);
    // Checks just that the script address did not get through, so the address of the fallback site
    // can change freely.
    EXPECT_EQ(opened.back().find("javascript"), std::string::npos);

    auto* view = dynamic_cast<ScrollView*>(findShown(f.headless(), "carousel.list"));
    Stage& stage = game().stage();
    const double x = a.x + a.w / 2, y = a.y + a.h / 2;
    // The touch begins 80 below the middle of row a, which is one row further down, and moves up
    // in ten steps of 6. It ends at 80 - 60 = 20 below that middle, still over the list, so a
    // release there could count as a tap if the movement were ignored.
    stage.touch(TouchPhase::Began, 0, x, y + 80);
    for (int i = 1; i <= 10; ++i) {
        stage.touch(TouchPhase::Moved, 0, x, y + 80 - 6 * i);
        f.headless().wait(16);
    }
    stage.touch(TouchPhase::Ended, 0, x, y + 20);
    f.headless().wait(16);
    EXPECT_EQ(opened.size(), 2u) << "a drag opens nothing";
    // The content's position is 0 at the top of the list and becomes negative as the list scrolls
    // down.
    EXPECT_LT(view->contentY(), 0) << "the list scrolled";
}

TEST_F(CarouselTest, TheWheelAndPageKeysScrollTheListOnTopOnly) {
    f.host.answerJson("mc.txt", R"({"date": "1", "order": ["a", "b", "c", "d"],
        "apps": {"a": {}, "b": {}, "c": {}, "d": {}}})");
    start();
    settle();
    auto* view = dynamic_cast<ScrollView*>(findShown(f.headless(), "carousel.list"));
    ASSERT_NE(view, nullptr);
    const Rect a = row("a")->contentBounds();
    const double x = a.x + a.w / 2, y = a.y + a.h / 2;
    Stage& stage = game().stage();
    // The result tells whether something scrolled. A positive amount moves the content up, so 48
    // gives a position of -48.
    EXPECT_TRUE(stage.wheel(x, y, 48));
    EXPECT_DOUBLE_EQ(view->contentY(), -48);
    EXPECT_FALSE(stage.wheel(160, 150, 48)) << "no list under the menu's buttons";
    // The large amount is cut off at the top edge: the content moves from -48 to 0 and not beyond,
    // and the call still reports a movement.
    EXPECT_TRUE(stage.wheel(x, y, -1000));
    EXPECT_DOUBLE_EQ(view->contentY(), 0);
    EXPECT_FALSE(stage.wheel(x, y, -48)) << "already at its top";
    EXPECT_TRUE(stage.key(KeyEvent{"pagedown", ""}));
    // Paging is given time to run, while the wheel's effect is checked at once.
    f.headless().wait(400);
    EXPECT_LT(view->contentY(), 0);

    // The hints menu over it takes the wheel and the keys, though it has nothing to scroll.
    showCoinsAlert(game(), "menubar");
    f.headless().wait(400);
    // After the page down the list stands below its top, so wheel and key would have room to
    // scroll it back. That makes the refusals below meaningful.
    const double before = view->contentY();
    EXPECT_FALSE(stage.wheel(x, y, -48));
    EXPECT_FALSE(stage.key(KeyEvent{"pageup", ""}));
    f.headless().wait(400);
    EXPECT_DOUBLE_EQ(view->contentY(), before);
}

TEST_F(CarouselTest, IconsSitInTheMiddleOfTheirFramesAndTheBadgeInsideTheList) {
    serveIcon("i/fresh.png");
    f.host.answerJson("mc.txt", R"({"date": "1", "order": ["fresh", "own"],
        "apps": {"fresh": {"image": ")" +
                                    url("i/fresh.png") + R"(", "newtext_en": "NEW"},
                 "own": {"newtext_en": "NEW"}}})");
    // This icon is on disk before the start and the other one arrives by download, so both ways
    // must end in the same position and size.
    ASSERT_TRUE(writeFileAtomically(game().paths.documents / "own.png", icon));
    start();
    settle();
    const Rect list = findShown(f.headless(), "carousel.list")->contentBounds();
    for (const char* id : {"fresh", "own"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(row(id), nullptr);
        // Hides the fixture's member of the same name, which holds the picture's bytes.
        Node* icon = findIn(*row(id), "icon");
        Node* frame = findIn(*row(id), "frame");
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(frame, nullptr);
        // A downloaded icon as the one already there: inside the frame's rim, on its centre.
        EXPECT_DOUBLE_EQ(icon->x, frame->x);
        EXPECT_DOUBLE_EQ(icon->y, frame->y);
        EXPECT_DOUBLE_EQ(icon->width(), 64);
        EXPECT_DOUBLE_EQ(icon->height(), 64);
        Node* sash = findIn(*row(id), "sash");
        ASSERT_NE(sash, nullptr);
        // These bounds are in the coordinates that taps use, so the sash, the row's background and
        // the list can be compared although they have different parents.
        const Rect badge = sash->contentBounds();
        const Rect face = findIn(*row(id), "background")->contentBounds();
        EXPECT_LE(badge.x + badge.w, list.x + list.w) << "the sash is not cut by the list";
        EXPECT_LE(badge.x + badge.w, face.x + face.w);
        EXPECT_GE(badge.y, face.y);
    }
}

TEST_F(CarouselTest, WithoutADocumentThePlaceSaysWhyAndTheListReplacesTheNote) {
    f.host.answer("mc.txt", testing::RemoteAnswer{404, "", "text/plain"});
    start();
    settle();
    Node* note = findShown(f.headless(), "carousel.offline");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(findShown(f.headless(), "carousel.list"), nullptr);
    const Rect r = note->contentBounds();
    // The note must lie between 380 and the screen's lower edge at 568, with its middle within 2
    // of 160.
    EXPECT_GT(r.y, 380) << "in the list's place, below the menu's buttons";
    EXPECT_LT(r.y + r.h, 568);
    EXPECT_NEAR(r.x + r.w / 2, 160, 2) << "across the middle of the screen";

    f.host.answerJson("mc.txt", R"({"date": "2", "order": ["a"], "apps": {"a": {}}})");
    // The failed attempt also counts as a check, so its time is reset before asking again.
    game().propertyBag->setProperty("laststartmorecarousel", 0);
    game().features.refreshCarousel(game());
    settle();
    EXPECT_NE(findShown(f.headless(), "carousel.list"), nullptr);
    EXPECT_EQ(findShown(f.headless(), "carousel.offline"), nullptr);
}

TEST_F(CarouselTest, AMenuBuiltLaterReusesTheDocumentInItsLanguage) {
    f.host.answerJson("mc.txt", R"({"date": "1", "order": ["a"], "order_de": ["b"],
        "headline_en": "More", "headline_de": "Mehr",
        "apps": {"a": {"name_en": "A"}, "b": {"name_en": "B"}}})");
    start();
    settle();
    ASSERT_NE(row("a"), nullptr);
    game().language = "de";
    reCreateMainMenu(game());
    // One frame is enough, because the rebuilt menu takes its list from the document already
    // received and waits for no request.
    f.headless().wait(16);
    EXPECT_EQ(row("a"), nullptr);
    EXPECT_NE(row("b"), nullptr);
    EXPECT_EQ(textOf(findIn(*findShown(f.headless(), "carousel.headline"), "text")), "Mehr");
    EXPECT_EQ(f.host.hits("mc.txt"), 1) << "no second fetch";
}

TEST_F(CarouselTest, SwitchedOffTheContainerStaysEmpty) {
    f.host.answerJson("mc.txt", R"({"date": "1", "order": ["a"], "apps": {"a": {}}})");
    // Must be set before the start, since the menu decides while it is built whether to ask for
    // the document.
    game().propertyBag->setProperty("morecarousel", false);
    start();
    settle();
    EXPECT_EQ(findShown(f.headless(), "carousel.list"), nullptr);
    EXPECT_EQ(f.host.hits("mc.txt"), 0);
    // No check was made, so no time of one may be recorded either.
    EXPECT_EQ(f.storedSetting("laststartmorecarousel"), "0");
}

TEST_F(CarouselTest, ALateDocumentFillsOnlyTheNewestMenu) {
    f.host.answer("mc.txt",
                  testing::RemoteAnswer{200, R"({"date": "1", "order": ["a"], "apps": {"a": {}}})",
                                        "application/json", 300});
    start();
    // The menu is rebuilt while the document is on its way.
    reCreateMainMenu(game());
    settle();
    // Counts over the whole stage, so a list that the late answer put into the replaced menu would
    // show up as a second one if that menu were still there.
    int lists = test::countNamed(game().stage().root(), "carousel.list");
    EXPECT_EQ(lists, 1);
    EXPECT_NE(row("a"), nullptr);
}

TEST_F(CarouselTest, ALongSuspensionChecksTheDocumentAgain) {
    f.host.answerJson("mc.txt", R"({"date": "1", "order": ["a"], "apps": {"a": {}}})");
    start();
    settle();
    ASSERT_EQ(f.host.hits("mc.txt"), 1);
    // The clock moves 20 seconds before the suspension and 1 second during it, and the resume then
    // leads to the second request.
    f.advanceSeconds(20);
    onSystemEvent(game(), "applicationSuspend");
    f.advanceSeconds(1);
    onSystemEvent(game(), "applicationResume");
    settle();
    EXPECT_EQ(f.host.hits("mc.txt"), 2);
    // The answer is the same document as before, and the row must survive such a check.
    EXPECT_NE(row("a"), nullptr);
}

}  // namespace
}  // namespace kb
