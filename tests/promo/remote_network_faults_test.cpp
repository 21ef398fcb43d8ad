// The four remote documents against every network fault: no document is taken, the marker and
// the cached document stay byte for byte, and nothing is written outside the documents
// directory or left half-written inside it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helpers/fault_server.h"
#include "helpers/headless_game.h"
#include "platform/atomic_file.h"
#include "promo/remote_config.h"
#include "storage/property_bag.h"

namespace kb {
namespace {

using testing::FaultServer;
using testing::NetFault;
using testing::netFaultName;

// Each pair of document and fault gets a fresh game with an old marker and cache on disk; one
// check() runs against the failing host and the files are compared afterwards. The fault server is
// shared by all pairs.
TEST(RemoteFaults, NoFaultReplacesTheMarkerOrTheCachedDocument) {
    test::TempDir certs;
    FaultServer faults;
    faults.slowMs = 1500;
    ASSERT_TRUE(faults.start(certs.path())) << "openssl is needed (scripts/install-deps)";
    const std::string oldMarker = "2026-01-01 old";
    const std::string oldCache = R"({"date":"2026-01-01 old","kept":true})";
    for (const RemoteInstance* instance : remoteInstances()) {
        for (NetFault f : testing::allNetFaults()) {
            const std::string row = instance->name + " / " + netFaultName(f);
            test::HeadlessOptions o;
            o.start = false;
            test::HeadlessGame g(o);
            Game& game = g.game();
            // Has to be set before fillOptions below, which is handed these settings.
            game.settings.values["contentHost"] = "https://" + faults.host(f);
            const auto limits = testing::faultLimits(f);
            game.services.http = createCurlHttpClient(
                HttpClientConfig{limits.connectMs, limits.totalMs, faults.caFile()});
            game.propertyBag = std::make_shared<PropertyBag>();
            game.propertyBag->init(game.paths.documents);
            game.device = computeDeviceProfile(game.deviceInfo, 320, 568);
            fillOptions(game.options, false, game.device, game.settings);
            const auto docs = game.paths.documents;
            // An instance without a marker has an empty file name here, and docs / "" would name
            // the directory itself.
            if (!instance->markerFile.empty()) {
                ASSERT_TRUE(writeFileAtomically(docs / instance->markerFile, oldMarker));
            }
            ASSERT_TRUE(writeFileAtomically(docs / instance->cacheFile, oldCache));

            int taken = 0;
            RemoteHandlers h;
            // Both handlers raise the same counter, so a document taken by either route shows up
            // as taken above 0. The returned value is true, because taken is at least 1 after the
            // increment.
            h.onNewDocument = [&](const nlohmann::json&) { return ++taken > 0; };
            h.onAccept = [&](const nlohmann::json&, const nlohmann::json*) { ++taken; };
            auto cycle = RemoteConfigCycle::create(game, *instance, h);
            cycle->check();
            // Only the client is polled and the virtual clock stands: real time is the client's.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            // The loop ends at its deadline as well as on an answer, so the assertion after it has
            // to tell the two apart: with a request still on its way, the file checks would pass
            // before the fault had played out.
            while (game.services.http->pendingCount() > 0 &&
                   std::chrono::steady_clock::now() < end) {
                game.services.http->poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_EQ(game.services.http->pendingCount(), 0u) << row;

            EXPECT_EQ(taken, 0) << row;
            if (!instance->markerFile.empty()) {
                EXPECT_EQ(readWholeFile(docs / instance->markerFile), oldMarker) << row;
            }
            EXPECT_EQ(readWholeFile(docs / instance->cacheFile), oldCache) << row;
            // A name with .tmp- is what a write stopped halfway would leave behind.
            for (const auto& e : std::filesystem::directory_iterator(docs)) {
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                    << row << ": " << e.path();
            }
            EXPECT_TRUE(std::filesystem::is_empty(game.paths.temporary)) << row;
        }
    }
    // Checked once at the end because the count spans all pairs: a single visit over plain http,
    // such as a followed redirect, fails the test.
    EXPECT_EQ(faults.plainVisits.load(), 0);
}

}  // namespace
}  // namespace kb
