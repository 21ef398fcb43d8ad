// The headless game, as a reviewer runs it, against a loopback content host: a promotion, an
// alert promotion and, at the seventh qualifying moment, the rating prompt.

#include <gtest/gtest.h>

#include <sstream>

#include "helpers/remote_host.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

std::string fileText(const std::filesystem::path& p) {
    return readWholeFile(p).value_or("");
}

// One long suspension: away six seconds (past the five-second throttle), back, and the answers
// and the picture download let in.
std::string longSuspension() {
    return "suspend\nwait 6000\nresume\nnet wait 800\n";
}

TEST(PromoScript, APromotionAnAlertPromotionAndTheRatingPromptAtTheSeventhMoment) {
    testing::TestDir dir;
    testing::RemoteHost host;
    std::filesystem::create_directories(dir.path() / "host");
    ASSERT_TRUE(host.start(dir.path() / "host"));
    // The test build's game code.
    host.answerJson("pios.txt", R"({"date": "d1", "promopairs": {"g99": "winter"},
        "promotions": {"winter": {"image_en": ")" +
                                    host.base() + R"(banner.png",
            "link_en": "https://example.test/winter", "style": "top", "h": 100,
            "current": "winter"}}})");
    host.answerJson("pa_ios.txt", R"({"date": "d1", "promopairs": {"g99": "news"},
        "promotions": {"news": {"headline_en": "News!", "textcontent_en": "A new game",
            "button1_en": "Show", "button2_en": "Later", "link_en": "rate"}}})");
    host.answer(
        "banner.png",
        {200, fileText(std::filesystem::path(KELLABY_ASSETS_DIR) / "q_promo/closeplate.png"),
         "image/png"});
    const auto settings = dir.path() / "settings.json";
    ASSERT_TRUE(writeFileAtomically(settings, R"({"contentHost": ")" + host.base() +
                                                  R"(", "extraCaFile": ")" +
                                                  host.caFile().string() + R"("})"));

    const auto out = dir.path();
    std::ostringstream script;
    // Start-up (the first qualifying moment) finds the documents for the first time: only the
    // markers are written.
    script << "net wait 1100\n";
    // Resume 1 (moment 2) acts on both documents, one modal at a time (whichever answer came
    // first); Escape closes each in turn.
    script << longSuspension() << "tree " << (out / "shown.txt").string() << "\n"
           << "key escape\nwait 100\ntree " << (out / "second.txt").string() << "\n"
           << "key escape\nwait 100\n";
    // Resumes 2 to 5 (moments 3 to 6) find the same dates: nothing to show.
    for (int i = 0; i < 4; ++i) script << longSuspension();
    script << "tree " << (out / "before.txt").string() << "\n";
    // Resume 6: the seventh moment.
    script << longSuspension() << "tree " << (out / "rating.txt").string() << "\n";
    script << "screenshot " << (out / "rating.png").string() << "\n";
    // The rate answer: the orange button 70 points below the panel's centre.
    script << "tap 160 354\nwait 100\ntree " << (out / "after.txt").string() << "\nquit\n";

    const auto run = test::runBinary(
        "kellaby-dev",
        "--headless --device iphone5 --data-dir '" + (out / "data").string() + "' --settings '" +
            settings.string() + "' --events-out '" + (out / "events.txt").string() +
            "' --urls-out '" + (out / "urls.txt").string() + "' --script -",
        script.str(), out, "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string shown = fileText(out / "shown.txt"), second = fileText(out / "second.txt");
    auto promotion = [](const std::string& tree) {
        return tree.find("promo.image") != std::string::npos;
    };
    auto alert = [](const std::string& tree) {
        return tree.find("alert title=\"News!\"") != std::string::npos;
    };
    EXPECT_NE(promotion(shown), alert(shown)) << "exactly one of them is up\n" << shown;
    EXPECT_NE(promotion(second), alert(second)) << second;
    EXPECT_NE(promotion(shown), promotion(second)) << "the other one comes second";
    const std::string before = fileText(out / "before.txt");
    EXPECT_EQ(before.find("promo.image"), std::string::npos) << "the promotion was closed";
    EXPECT_EQ(before.find("rateprompt"), std::string::npos) << "six moments ask nothing";
    EXPECT_NE(fileText(out / "rating.txt").find("rateprompt.panel"), std::string::npos);
    EXPECT_EQ(fileText(out / "after.txt").find("rateprompt"), std::string::npos);
    EXPECT_EQ(fileText(out / "data" / "r.cfg"), "-1");

    const std::string events = fileText(out / "events.txt");
    for (const char* e : {"promodebug_rechecking", "promo_promo_show_id_winter", "alertpromo_show",
                          "alertpromo_closed", "promo_promo_closed", "promo_rate_display",
                          "promo_rate_rate", "rate_rateOpened_popup"})
        EXPECT_NE(events.find(e), std::string::npos) << e << " missing from\n" << events;
    EXPECT_NE(fileText(out / "urls.txt").find("action=write-review"), std::string::npos)
        << fileText(out / "urls.txt");
}

}  // namespace
}  // namespace kb
