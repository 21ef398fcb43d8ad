// One player's social session from start to end, headless through the game binary: log in from
// the main menu, solve the first level, share the progress through the post dialog and get its
// reward once, look at the friends' scores with their pictures, and log out in the settings.

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/headless_game.h"
#include "helpers/loopback_certificate.h"
#include "helpers/loopback_server.h"
#include "helpers/play_script.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// Canvas points of the buttons the player taps.
constexpr const char* kTapFacebook = "tap 160 176";  // main menu, logged out
constexpr const char* kTapPlayLoggedIn = "tap 160 150";
constexpr const char* kTapShare = "tap 160 368";     // win panel, above the friends' button
constexpr const char* kTapFriends = "tap 160 448";   // win panel
constexpr const char* kTapBack = "tap 32 40";        // top bar
constexpr const char* kTapSettings = "tap 160 300";  // main menu, logged in
constexpr const char* kTapLogOut = "tap 160 480";    // settings menu
constexpr const char* kTapClose = "tap 30 40";       // top bar, an overlay open

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

size_t countLines(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (const auto& line : linesOf(text)) n += line.find(part) != std::string::npos;
    return n;
}

size_t countLinesEnding(const std::string& text, const std::string& end) {
    size_t n = 0;
    for (const auto& line : linesOf(text)) n += line.ends_with(end);
    return n;
}

// The names of the main menu's buttons in a display-list dump, in drawing order.
std::vector<std::string> menuButtons(const std::string& tree) {
    std::vector<std::string> names;
    for (const auto& line : linesOf(tree)) {
        const auto at = line.find("group name=\"mainmenu.");
        if (at == std::string::npos) continue;
        const auto start = at + 12;
        names.push_back(line.substr(start, line.find('"', start) - start));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Feeds `script` to `binary` line by line through a pipe, as a driver at a terminal would.
// Output goes to `log`. Returns the exit status, or -1.
int runPaced(const std::string& binary, const std::string& args, const std::string& script,
             const fs::path& log, const std::string& prefix) {
    const std::string cmd = prefix + " " + std::string(KELLABY_BIN_DIR) + "/" + binary + " " +
                            args + " > '" + log.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "w");
    if (!p) return -1;
    for (const auto& line : linesOf(script)) std::fputs((line + "\n").c_str(), p);
    const int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string valueIn(const std::string& state, const std::string& name) {
    for (const auto& line : linesOf(state))
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "";
}

TEST(SocialSession, LogInSolveShareOnceSeeFriendsAndLogOut) {
    test::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    auto file = [&](const std::string& name) { return (out / name).string(); };
    // The friends' pictures come from a Graph host of our own on 127.0.0.1, over https.
    const auto& certificate = testing::sharedLoopbackCertificate();
    testing::LoopbackServer<httplib::SSLServer> pictures(certificate.cert.c_str(),
                                                         certificate.key.c_str());
    const std::string jpeg =
        readWholeFile(fs::path(KELLABY_ASSETS_DIR) / "content/arcade/arcade_key_1.jpg")
            .value_or("");
    ASSERT_FALSE(jpeg.empty());
    pictures.server.Get(R"(/(\d+)/picture)",
                        [&jpeg](const httplib::Request&, httplib::Response& res) {
                            res.set_content(jpeg, "image/jpeg");
                        });
    ASSERT_TRUE(pictures.start());

    std::ostringstream s;
    s << "wait 1500\ntree " << file("menu-before.txt") << "\n";
    s << kTapFacebook << "\nwait 100\nsocial grant\nwait 500\n";
    s << "tree " << file("menu-after.txt") << "\n";
    s << "wait 700\n" << kTapPlayLoggedIn << "\nwait 600\n";
    const Catalogue c = test::shippedCatalogue("en");
    for (int n = 1; n <= 15; ++n) {
        const auto p = c.lookup("arcade", n, "en");
        ASSERT_TRUE(p && p->record) << n;
        const auto chars = splitCharacters(p->record->word);
        std::string letters;
        for (const auto& ch : lettersOfAnswer(chars)) letters += ch;
        s << "text " << letters << "\nwait " << 40 * chars.size() + 800 + 2800 << "\n";
        if (n < 15) s << test::kTapNextWord << "\nwait 600\n";
    }
    // The level end's panel offers the progress share; two taps (the second lands on the post
    // dialog the first opened), the player's own words in the dialog, then one more tap after
    // the reward: one post, one reward.
    s << "state " << file("before-share.txt") << "\n";
    s << kTapShare << "\nwait 20\n" << kTapShare << "\nwait 1100\n";
    s << "key backspace\ntext !!\npost-dialog post\nwait 1200\n";
    s << "state " << file("after-share.txt") << "\n";
    s << kTapShare << "\nwait 1200\n";
    s << "state " << file("after-more-taps.txt") << "\n";
    // The friends' scores, once every picture has come.
    s << "social answer 100000000000017/scores "
      << R"({"data":[{"score":16,"user":{"id":"10001","name":"Test Player"}},)"
      << R"({"score":40,"user":{"id":"20002","name":"Bo Friend"}}]})"
      << "\n";
    s << kTapFriends << "\nnet wait 640\n";
    s << "wait 500\ntree " << file("friends.txt") << "\n";
    s << kTapClose << "\nwait 700\n";
    s << kTapBack << "\nwait 700\n" << kTapSettings << "\nwait 700\n";
    s << kTapLogOut << "\nwait 700\n" << kTapClose << "\nwait 700\n";
    s << "tree " << file("menu-end.txt") << "\nquit\n";

    const std::string args = "--headless --script - --data-dir '" + (dir.path() / "data").string() +
                             "' --requests-out '" + file("requests.tsv") + "' --events-out '" +
                             file("events.tsv") + "'";
    const fs::path log = dir.path() / "log.txt";
    const int status =
        runPaced("kellaby-dev", args, s.str(), log,
                 "env KELLABY_SETTING_extraCaFile='" + certificate.cert.string() +
                     "' KELLABY_SETTING_socialGraphBase=" + pictures.url("", "https"));
    ASSERT_EQ(status, 0) << readWholeFile(log).value_or("");
    const std::string requests = readWholeFile(file("requests.tsv")).value_or("");
    const std::string events = readWholeFile(file("events.tsv")).value_or("");

    // Logged in, the main menu is rebuilt without its Facebook button.
    EXPECT_EQ(menuButtons(readWholeFile(file("menu-before.txt")).value_or("")),
              (std::vector<std::string>{"mainmenu.facebook", "mainmenu.play", "mainmenu.settings",
                                        "mainmenu.shop"}));
    EXPECT_EQ(menuButtons(readWholeFile(file("menu-after.txt")).value_or("")),
              (std::vector<std::string>{"mainmenu.play", "mainmenu.settings", "mainmenu.shop"}));

    // Each solved word posts its score (the position after it) and its story.
    for (int n = 1; n <= 15; ++n) {
        EXPECT_EQ(countLinesEnding(requests, "\tPOST 10001/scores score=" + std::to_string(n + 1)),
                  1u)
            << n << "\n"
            << requests;
        EXPECT_EQ(countLinesEnding(requests, "o%3Dquestion%26i%3D" + std::to_string(n)), 1u) << n;
    }
    EXPECT_EQ(countLines(requests, "POST 10001/mirrowix:solve "), 15u) << requests;
    EXPECT_EQ(countLines(requests, "access_token"), 0u)
        << "no call brings a token of its own: the network adds the player's";

    // One post, one reward.
    EXPECT_EQ(countLines(requests, "POST me/feed "), 1u) << requests;
    EXPECT_NE(requests.find("get%21%21%20"), std::string::npos)
        << "the post carries what the player typed in the dialog\n"
        << requests;
    EXPECT_EQ(countLines(events, "\tfb_postMessage_shareprogress"), 1u);
    EXPECT_EQ(countLines(events, "\twinscreen_fbshare_score"), 1u);
    const auto reveals = [&](const std::string& name) {
        return valueIn(readWholeFile(file(name)).value_or(""), "reveals");
    };
    ASSERT_FALSE(reveals("before-share.txt").empty());
    EXPECT_EQ(std::stoi(reveals("after-share.txt")), std::stoi(reveals("before-share.txt")) + 1);
    EXPECT_EQ(reveals("after-more-taps.txt"), reveals("after-share.txt"));

    // The friends' scores show both rows, each with the picture fetched for it.
    const std::string friends = readWholeFile(file("friends.txt")).value_or("");
    for (const std::string id : {"10001", "20002"}) {
        const fs::path picture = dir.path() / "data" / "tmp" / (id + ".jpg");
        EXPECT_EQ(readWholeFile(picture), jpeg) << id;
        EXPECT_NE(friends.find("file=\"" + picture.string() + "\""), std::string::npos)
            << id << "\n"
            << friends;
    }
    EXPECT_NE(friends.find("text=\"Bo Friend\""), std::string::npos) << friends;

    // Logged out in the settings: the menu offers the Facebook button again.
    EXPECT_EQ(countLines(events, "\tfb_logout_settings"), 1u) << events;
    EXPECT_EQ(countLines(events, "\tdb_locked_fb_loggedin"), 1u) << events;
    EXPECT_EQ(menuButtons(readWholeFile(file("menu-end.txt")).value_or("")),
              (std::vector<std::string>{"mainmenu.facebook", "mainmenu.play", "mainmenu.settings",
                                        "mainmenu.shop"}));
}

// A friends' list of 1,500 under a limit of 256 open files: the pictures are fetched a few at a
// time, the list shows five seconds after the scores with stand-ins for what is still on its
// way, and the game can still write its files.
TEST(SocialSession, AHugeFriendsListLeavesTheGameAbleToWriteItsFiles) {
    test::TempDir dir;
    auto file = [&](const std::string& name) { return (dir.path() / name).string(); };
    const auto& certificate = testing::sharedLoopbackCertificate();
    testing::LoopbackServer<httplib::SSLServer> pictures(certificate.cert.c_str(),
                                                         certificate.key.c_str());
    std::atomic<int> running{0}, most{0}, asked{0};
    const std::string jpeg =
        readWholeFile(fs::path(KELLABY_ASSETS_DIR) / "content/arcade/arcade_key_1.jpg")
            .value_or("");
    pictures.server.Get(R"(/(\d+)/picture)", [&](const httplib::Request&, httplib::Response& res) {
        const int now = ++running;
        ++asked;
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
        }
        // Slow enough that most are still on their way when the list shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --running;
        res.set_content(jpeg, "image/jpeg");
    });
    ASSERT_TRUE(pictures.start());

    std::ostringstream list;
    list << R"({"data":[)";
    for (int i = 0; i < 1500; ++i)
        list << (i ? "," : "") << R"({"score":)" << i << R"(,"user":{"id":")" << 200000 + i
             << R"(","name":"Friend )" << i << R"("}})";
    list << "]}";
    std::ostringstream s;
    s << "wait 1500\n" << kTapFacebook << "\nwait 100\nsocial grant\nwait 1200\n";
    s << "social answer 100000000000017/scores " << list.str() << "\n";
    s << "tap 30 40\nwait 4900\ntree " << file("waiting.txt") << "\n";
    s << "wait 300\ntree " << file("friends.txt") << "\n";
    s << "state " << file("state.txt") << "\nquit\n";
    const std::string args =
        "--headless --script - --data-dir '" + (dir.path() / "data").string() + "'";
    const fs::path log = dir.path() / "log.txt";
    const int status =
        runPaced("kellaby-dev", args, s.str(), log,
                 "ulimit -n 256; env KELLABY_SETTING_extraCaFile='" + certificate.cert.string() +
                     "' KELLABY_SETTING_socialGraphBase=" + pictures.url("", "https"));
    ASSERT_EQ(status, 0) << readWholeFile(log).value_or("");

    const std::string waiting = readWholeFile(file("waiting.txt")).value_or("");
    const std::string friends = readWholeFile(file("friends.txt")).value_or("");
    EXPECT_EQ(waiting.find("friendsscores.row.1\""), std::string::npos)
        << "before five seconds the list waits for its pictures";
    EXPECT_NE(friends.find("friendsscores.row.1\""), std::string::npos) << friends.substr(0, 2000);
    EXPECT_NE(friends.find("friendsscores.row.500\""), std::string::npos);
    EXPECT_EQ(friends.find("friendsscores.row.501\""), std::string::npos)
        << "a list is cut at 500 entries";
    EXPECT_NE(friends.find("images/emptyfb.png"), std::string::npos)
        << "rows whose picture is still coming show the stand-in";
    EXPECT_NE(valueIn(readWholeFile(file("state.txt")).value_or(""), "coins"), "")
        << "the game still writes its files";
    EXPECT_LE(most.load(), 4);
    EXPECT_LE(asked.load(), 500);
}

}  // namespace
}  // namespace kb
