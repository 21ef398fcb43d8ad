// The development build run headless as a reviewer runs it: `--settings` points the content
// host at a loopback HTTPS server serving the sample documents.

#include <gtest/gtest.h>

#include <string>

#include "helpers/headless_game.h"
#include "helpers/remote_host.h"
#include "helpers/run_binary.h"
#include "platform/atomic_file.h"

namespace kb {
namespace {

TEST(RemoteScript, TheSampleBonusDocumentChangesTheHintsMenu) {
    test::TempDir dir;
    testing::RemoteHost host;
    ASSERT_TRUE(host.start(dir.path())) << "openssl is needed (scripts/install-deps)";
    const std::filesystem::path samples =
        std::filesystem::path(KELLABY_SOURCE_DIR) / "samples/remote";
    host.answerJson("xtra_ios.txt", readWholeFile(samples / "xtra_ios.txt").value_or(""));

    const std::filesystem::path settings = dir.path() / "settings.json";
    ASSERT_TRUE(writeFileAtomically(settings, "{\"contentHost\": \"" + host.base() +
                                                  "\", \"extraCaFile\": \"" +
                                                  host.caFile().string() + "\"}"));
    const std::filesystem::path tree = dir.path() / "menu.txt";
    // Ten seconds of play, the bonus document arriving in the frame after its request however
    // busy the machine is.
    const std::string script = "net wait 10000\ntap 290 40\nwait 500\ntree " + tree.string() + "\n";
    const auto run =
        test::runBinary("kellaby-dev",
                        "--headless --data-dir '" + (dir.path() / "data").string() +
                            "' --settings '" + settings.string() + "' --script -",
                        script, dir.path(), "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(host.hits("xtra_ios.txt"), 1);
    const std::string menu = readWholeFile(tree).value_or("");
    for (const char* shown : {"bonusbutton_fbinvite", "bonusbutton_url1", "OUR NEW GAME"})
        EXPECT_NE(menu.find(shown), std::string::npos) << shown;
    EXPECT_EQ(menu.find("bonusbutton_instagramfollow"), std::string::npos);
    EXPECT_EQ(readWholeFile(dir.path() / "data" / "bc.cfg"),
              readWholeFile(samples / "xtra_ios.txt"));
}

}  // namespace
}  // namespace kb
