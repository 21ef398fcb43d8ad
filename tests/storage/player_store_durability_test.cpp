#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/storage_box.h"
#include "storage/player_store.h"
#include "storage/test_dir.h"

namespace kb {
namespace {

using testing::TestDir;

// The store's state that the kill test drives: every change is one store operation.
struct StoreState {
    // These defaults are what a fresh store reads. They have to match it, because the first child
    // may be killed before it makes a change and is then compared with stateAfter(0).
    std::int64_t coins = 100;
    std::int64_t score = 1;
    bool firstPlay = false;
    bool operator==(const StoreState&) const = default;
};

std::string describe(const StoreState& s) {
    return "coins " + std::to_string(s.coins) + ", score " + std::to_string(s.score) +
           (s.firstPlay ? ", first_play set" : ", first_play clear");
}

// Operation k (counted from 1) of the sequence the child performs: a coin, a higher score, or a
// flag that is alternately set and cleared, so that any two consecutive states differ.
void applyToStore(PlayerStore& db, std::int64_t k) {
    // Operation 3 gives coin 101, operation 4 raises the score to 4, and operation 7 raises it to
    // 7. Using k itself as the score keeps it rising, so the store does not ignore the update.
    switch (k % 3) {
        case 0:
            db.changeCoins(1, true);
            break;
        case 1:
            db.updateScore("arcade", k);
            break;
        default:
            // k = 2 gives 0 and sets the flag, k = 5 gives 1 and clears it, k = 8 gives 2 and sets
            // it again.
            if ((k / 3) % 2 == 0) {
                db.unlock("first_play");
            } else {
                db.lock("first_play");
            }
    }
}

// The model must follow applyToStore case by case; a change to one needs the same change in the
// other. After five operations it holds 101 coins, score 4 and a cleared flag.
StoreState stateAfter(std::int64_t operations) {
    StoreState s;
    for (std::int64_t k = 1; k <= operations; ++k) {
        switch (k % 3) {
            case 0:
                ++s.coins;
                break;
            case 1:
                s.score = k;
                break;
            default:
                s.firstPlay = (k / 3) % 2 == 0;
        }
    }
    return s;
}

PlayerStoreConfig releaseConfig(const TestDir& dir) {
    PlayerStoreConfig config;
    config.documentsDir = dir.path();
    return config;
}

// Real time is what is tested here: the kill lands at a random moment of a real writer.
void sleepFor(std::chrono::microseconds span) {
    timespec request{};
    request.tv_sec = static_cast<time_t>(span.count() / 1000000);
    request.tv_nsec = static_cast<long>((span.count() % 1000000) * 1000);
    // When a signal interrupts the sleep, nanosleep stores the time left in the same struct, so
    // the loop sleeps just the remainder.
    while (::nanosleep(&request, &request) != 0) {
    }
}

// A child process makes changes and reports each one that returned through a pipe; the parent
// kills it at a random moment. Every reported change must be in the box, the box must pass its
// integrity check, and at most the one change in flight may be there on top.
TEST(PlayerStoreDurability, KilledWriterLosesNoReturnedChange) {
    TestDir dir;
    // The seed is printed with a failure so that the same delays can be drawn again, although the
    // scheduling of the two processes still varies.
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 25000);

    std::int64_t done = 0;  // operations known to be in the box
    int rounds = 0;
    // Real time only bounds how many rounds a slow machine runs; any count checks the same.
    const auto start = std::chrono::steady_clock::now();
    // Whichever limit comes first ends the test, so a slow machine runs fewer rounds instead of
    // taking longer.
    while (rounds < 40 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        ++rounds;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            setLogSink([](std::string_view) {});
            PlayerStore db(releaseConfig(dir));
            // The child goes on from the state the box already has. It has no way out of this loop
            // into the test framework: it ends by the kill, or by _exit when the pipe fails.
            for (std::int64_t k = done + 1;; ++k) {
                applyToStore(db, k);
                // The number is sent after the operation has returned, so a number in the pipe
                // stands for a finished store call.
                if (::write(fds[1], &k, sizeof k) != sizeof k) ::_exit(1);
            }
        }
        ::close(fds[1]);
        // The delay also covers the opening of the store, so some kills land before the first
        // change of the round.
        sleepFor(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;

        // A child killed before its first report leaves the pipe empty, and the count of the round
        // before still stands. The numbers already written outlive the child, and with both write
        // ends closed the read loop ends.
        std::int64_t reported = done;
        std::int64_t k = 0;
        while (::read(fds[0], &k, sizeof k) == sizeof k) reported = k;
        ::close(fds[0]);

        {
            // The box is looked at directly first: a state other than opened would mean the kill
            // had damaged it. The block closes this connection before the store opens the file.
            StorageBox box(dir.path(), "snd");
            ASSERT_EQ(box.openReport().state, StorageBoxOpenReport::State::opened)
                << "round " << rounds << ": " << box.openReport().reason;
            ASSERT_TRUE(box.integrityCheck()) << "round " << rounds;
        }
        std::vector<std::string> events;
        PlayerStoreHooks hooks;
        hooks.trackEvent = [&](const std::string& action, const std::string& category) {
            events.push_back(category + "_" + action);
        };
        PlayerStore db(releaseConfig(dir), hooks);
        const StoreState found{db.getCoins(), db.getScore("arcade"), db.isUnlocked("first_play")};
        // An event here would mean that the store had reported trouble while it opened or read its
        // records.
        ASSERT_TRUE(events.empty()) << "round " << rounds << ": " << events.front();
        if (found == stateAfter(reported)) {
            done = reported;
        } else if (found == stateAfter(reported + 1)) {
            // The change reached the box but the kill came before its report. With 6 reported and
            // score 7 found, done becomes 7 and the next child starts at operation 8.
            done = reported + 1;
        } else {
            FAIL() << "round " << rounds << ": after " << reported << " reported changes found "
                   << describe(found) << ", expected " << describe(stateAfter(reported));
        }
    }
    EXPECT_GE(rounds, 10);
    EXPECT_GT(done, 0) << "no change was ever made; the test proved nothing";
}

// What one run of the game stored, the next run reads back exactly.
TEST(PlayerStoreDurability, NextProcessReadsBackWhatTheLastOneStored) {
    TestDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setLogSink([](std::string_view) {});
        {
            // The inner block destroys the store before _exit, which runs no destructors itself.
            // The language is declared ahead of the store because the hook refers to it.
            std::string language = "en";
            PlayerStoreHooks hooks;
            hooks.currentLanguage = [&] { return language; };
            PlayerStore db(releaseConfig(dir), hooks);
            db.changeCoins(23, true);
            db.changeBombs(-1);
            db.changeReveals(4, true);
            db.updateScore("arcade", 31);
            db.updateCompletedScore("arcade", 31);
            db.updateBonusCompletedScore("arcade", 31);
            // From here the score updates go to the Swedish records, so 6 does not compete with
            // the 31 stored for English.
            language = "sv";
            db.updateScore("arcade", 6);
            db.updateCompletedScore("arcade", 6);
            db.unlock("fb_loggedin");
            db.unlock("bonus_rate");
            db.unlock("first_play");
            db.lock("first_play");
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string language = "en";
    PlayerStoreHooks hooks;
    hooks.currentLanguage = [&] { return language; };
    PlayerStore db(releaseConfig(dir), hooks);
    // The starting stock is 100 coins, 2 bombs and 3 reveals, so the changes give 100 + 23, 2 - 1
    // and 3 + 4.
    EXPECT_EQ(db.getCoins(), 123);
    EXPECT_EQ(db.getBombs(), 1);
    EXPECT_EQ(db.getReveals(), 7);
    EXPECT_EQ(db.getScore("arcade"), 31);
    EXPECT_EQ(db.getCompletedScore("arcade"), 31);
    EXPECT_EQ(db.getBonusCompletedScore("arcade"), 31);
    language = "sv";
    EXPECT_EQ(db.getScore("arcade"), 6);
    EXPECT_EQ(db.getCompletedScore("arcade"), 6);
    EXPECT_EQ(db.getBonusCompletedScore("arcade"), 31);
    language = "de";
    // Nothing was stored for German, and a missing score reads as 1.
    EXPECT_EQ(db.getScore("arcade"), 1);
    EXPECT_TRUE(db.isUnlocked("fb_loggedin"));
    EXPECT_TRUE(db.isUnlocked("bonus_rate"));
    EXPECT_FALSE(db.isUnlocked("first_play"));
    EXPECT_FALSE(db.isUnlocked("bonus_sms"));
}

}  // namespace
}  // namespace kb
