/*
 * Checks sound playback at two levels. The bank is tested over a fake audio backend that counts
 * decodes, to show when a file is loaded again and when it is not. The effect functions are then
 * run in a toolkit game, where the recorded plays show how the sound switch, delays on the game's
 * clock and cancelled timers decide what is heard. The last test reads the switch from a settings
 * file.
 */
#include "toolkit/sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "engine/audio.h"
#include "storage/property_bag.h"
#include "toolkit/toolkit_fixture.h"
#include "toolkit/toolkit_state.h"

namespace kb {
namespace {

// Counts how often each file is decoded; files named "missing" cannot be, and those in
// `absent` are not there yet.
class CountingAudio : public Audio {
  public:
    bool load(const std::string& path) override {
        // Counted before the outcome is known, so failed attempts show up in `loads` too.
        ++loads[path];
        return path.find("missing") == std::string::npos && !absent.count(path);
    }
    // A failed load looks the same for both kinds of file; this answer tells the bank whether
    // another try can succeed.
    bool mayArrive(const std::string& path) const override { return absent.count(path) > 0; }
    std::set<std::string> absent;
    bool play(const std::string& path) override {
        played.push_back(path);
        return true;
    }
    void setMasterVolume(double) override {}
    double masterVolume() const override { return 1; }
    std::map<std::string, int> loads;
    std::vector<std::string> played;
};

TEST(SoundBank, LoadsEachFileOnceAndNeverRetriesAMissingOne) {
    CountingAudio audio;
    SoundBank bank(audio);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bank.play("sound/pop_effect.mp3"));
        EXPECT_FALSE(bank.play("sound/missing.mp3"));
    }
    EXPECT_EQ(audio.loads["sound/pop_effect.mp3"], 1);
    EXPECT_EQ(audio.loads["sound/missing.mp3"], 1);
    EXPECT_EQ(audio.played, std::vector<std::string>(3, "sound/pop_effect.mp3"));
    // The missing file counts as well: its failure is remembered, which is what spares the second
    // and third attempts.
    EXPECT_EQ(bank.loadedCount(), 2u);
}

TEST(SoundBank, AFileNotThereYetIsTriedAgainUntilItArrives) {
    CountingAudio audio;
    SoundBank bank(audio);
    audio.absent.insert("sound/late.mp3");
    EXPECT_FALSE(bank.play("sound/late.mp3"));
    EXPECT_FALSE(bank.play("sound/late.mp3"));
    EXPECT_EQ(audio.loads["sound/late.mp3"], 2);
    audio.absent.clear();
    EXPECT_TRUE(bank.play("sound/late.mp3"));
    EXPECT_TRUE(bank.play("sound/late.mp3"));
    // Two failed tries and one success make three; the fourth play reuses the loaded sound.
    EXPECT_EQ(audio.loads["sound/late.mp3"], 3) << "loaded once it arrived, then kept";
    EXPECT_EQ(audio.played, std::vector<std::string>(2, "sound/late.mp3"));
}

class PlayFxTest : public test::ToolkitTest {
  protected:
    std::vector<std::string> played() {
        std::vector<std::string> out;
        for (const auto& p : sounds().played()) out.push_back(p.path);
        return out;
    }
};

// Of the five calls, two are heard: the empty name plays nothing, and the last two come after the
// switch is off.
TEST_F(PlayFxTest, PlaysTheEffectFileOnlyWhileTheSwitchIsOn) {
    playFX(game(), "tile_pressed");
    playButtonSound(game());
    playFX(game(), "");
    game().options.soundStatus = false;
    playFX(game(), "tile_pressed");
    playButtonSound(game());
    EXPECT_EQ(played(),
              (std::vector<std::string>{"sound/tile_pressed.mp3", "sound/pop_effect.mp3"}));
}

TEST_F(PlayFxTest, RepeatedEffectsShareOneLoad) {
    for (int i = 0; i < 5; ++i) playFX(game(), "tile_pressed");
    playFX(game(), "tileback");
    EXPECT_EQ(played().size(), 6u);
    // Six plays need two loads, one for "tile_pressed" and one for "tileback".
    EXPECT_EQ(test::toolkitLoadedCount(game()), 2u);
}

TEST_F(PlayFxTest, ADelayedEffectStartsOnTimeAndObeysTheSwitchAtTheCall) {
    playFX(game(), "win_screen", 1000);
    game().options.soundStatus = false;  // turned off after the call: it still plays
    // Stops one millisecond short of the delay, so the next wait(1) lands exactly on 1000.
    wait(999);
    EXPECT_TRUE(played().empty());
    wait(1);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_DOUBLE_EQ(sounds().played()[0].atMs, 1000);
}

TEST_F(PlayFxTest, RebuildingAViewCancelsPendingDelayedEffects) {
    playFX(game(), "win_screen", 1000);
    wait(500);
    // Cancelled at 500 ms; the wait that follows runs to 1500, well past the moment the effect was
    // due.
    game().stage().transition().cancelAll();
    wait(1000);
    EXPECT_TRUE(played().empty());
}

// Only an explicit "false" turns sound off; an empty file or an unknown word such as "maybe"
// leaves it on.
TEST_F(PlayFxTest, TheSwitchComesFromTheSettingsFile) {
    struct Case {
        const char* line;
        bool on;
    };
    const std::vector<Case> cases = {
        {"sound=false\n", false}, {"sound=true\n", true}, {"", true}, {"sound=maybe\n", true}};
    for (const auto& c : cases) {
        // Each case gets its own directory. The inner block closes the stream, so the line is
        // written out before the property bag reads the directory.
        test::TempDir dir;
        { std::ofstream(dir.path() / "s.cfg") << c.line; }
        game().propertyBag = std::make_shared<PropertyBag>();
        game().propertyBag->init(dir.path());
        // Starts from the opposite value, so the check passes only if loadSound really sets the
        // switch: for "sound=maybe" it must go from false to true.
        game().options.soundStatus = !c.on;
        loadSound(game());
        EXPECT_EQ(game().options.soundStatus, c.on) << "file \"" << c.line << "\"";
    }
}

}  // namespace
}  // namespace kb
