#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/frame_step.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"
#include "storage/property_bag.h"

namespace kb {
namespace {

using test::HeadlessGame;
using test::HeadlessOptions;
using test::TempDir;

// Counts the game's file writes by name, and those made on the thread running the frames.
struct WriteLog {
    std::mutex mutex;
    std::map<std::string, int> byName;
    int onFrameThread = 0;
    std::thread::id frameThread = std::this_thread::get_id();

    void attach(Game& game) {
        game.services.files->setObserver([this](const std::filesystem::path& path) {
            std::unique_lock lock(mutex);
            ++byName[path.filename().string()];
            if (std::this_thread::get_id() == frameThread) ++onFrameThread;
        });
    }
    int of(const std::string& name) {
        std::unique_lock lock(mutex);
        return byName[name];
    }
};

// A start-up and a minute on the main menu, with the server checks it starts.
void playAMinute(HeadlessGame& g) {
    startGame(g.game());
    g.wait(60000);
    g.game().services.files->drain();
}

TEST(FileWrites, AStartWritesTheSettingsFileAtMostTwiceAndNeverFromTheFrameThread) {
    TempDir documents;
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        HeadlessOptions o;
        o.start = false;
        o.releaseBuild = true;
        HeadlessGame g(o, &documents.path());
        WriteLog log;
        log.attach(g.game());
        playAMinute(g);
        EXPECT_GE(log.of("s.cfg"), std::string(start) == "first start" ? 1 : 0);
        EXPECT_LE(log.of("s.cfg"), 2);
        EXPECT_EQ(log.onFrameThread, 0);
        // What the frames wrote is what the game holds.
        const auto onDisk = readWholeFile(documents.path() / "s.cfg");
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_NE(onDisk->find("laststartpromo="), std::string::npos) << *onDisk;
    }
}

TEST(FileWrites, ChangesOfOneStepReachTheSettingsFileInOneWriteWhenTheStepEnds) {
    HeadlessOptions o;
    o.start = false;
    HeadlessGame g(o);
    WriteLog log;
    log.attach(g.game());
    playAMinute(g);
    const int before = log.of("s.cfg");
    PropertyBag& bag = *g.game().propertyBag;
    const auto file = g.documents() / "s.cfg";
    bag.setProperty("language", "de");
    bag.setProperty("sound", false);
    // An absent key read with a default is one more change of the same step.
    EXPECT_EQ(bag.getProperty("xcns", true)->boolean(), true);
    g.game().services.files->deliverFinished();
    EXPECT_EQ(log.of("s.cfg"), before) << "nothing is written before the step ends";
    step(g.game(), 1000.0 / 60.0);
    g.game().services.files->drain();
    EXPECT_EQ(log.of("s.cfg"), before + 1);
    const std::string text = readWholeFile(file).value_or("");
    for (const char* line : {"language=de\n", "sound=false\n", "xcns=true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // A step that changes nothing writes nothing, and neither does setting what is held.
    bag.setProperty("sound", false);
    g.wait(1000);
    g.game().services.files->drain();
    EXPECT_EQ(log.of("s.cfg"), before + 1);
    // The explicit flush is on disk when it returns.
    bag.setProperty("language", "fr");
    EXPECT_TRUE(bag.SaveToFile());
    EXPECT_NE(readWholeFile(file).value_or("").find("language=fr\n"), std::string::npos);
}

TEST(FileWrites, ASuspendPutsEverythingPendingOnDisk) {
    HeadlessGame g;
    g.game().propertyBag->setProperty("language", "it");
    onSystemEvent(g.game(), "applicationSuspend");
    EXPECT_NE(readWholeFile(g.documents() / "s.cfg").value_or("").find("language=it\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kb
