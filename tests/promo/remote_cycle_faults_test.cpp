// The remote configuration cycle against hosts that fail the way real networks fail: nothing
// a host sends is acted on as a new document, stored files stay as they were, and the stored
// document still goes into force.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/fault_server.h"
#include "promo/remote_config.h"
#include "promo/remote_fixture.h"
#include "toolkit/analytics.h"

namespace kb {
namespace {

using testing::FaultServer;
using testing::NetFault;
using testing::netFaultName;
using Events = std::vector<std::string>;

struct FaultRow {
    NetFault fault;
    Events marker;  // promotions, after "rechecking"
    Events cache;   // online bonus configuration, after "rechecking"
    // The client's limits: short only for the hosts that never answer in time, so a loaded
    // machine cannot turn an answer that does arrive into a lost connection.
    long connectMs = 10000;
    long totalMs = 20000;
};

TEST(RemoteNetworkFaults, NoFaultIsActedOnAndTheStoredFilesStay) {
    test::TempDir dir;
    FaultServer faults;
    faults.slowMs = 1500;
    faults.goodBody = R"({"date":"new","bonusActions":["rate"]})";
    ASSERT_TRUE(faults.start(dir.path())) << "openssl is needed (scripts/install-deps)";

    const Events lost{"connectionerror"};
    const Events offline{"offlinefile", "loadedCorrectly"};
    const Events unusable{"online", "nocorrectnewfile"};
    const std::vector<FaultRow> rows = {
        {NetFault::Refused, lost, offline},
        {NetFault::Silent, lost, offline, 400, 600},
        {NetFault::Slow, lost, offline, 10000, 600},
        {NetFault::Truncated, lost, offline},
        {NetFault::Huge,
         unusable,
         {"onlinefile", "error_noCorrectNewFile", "offlinefile", "loadedCorrectly"}},
        {NetFault::HtmlError,
         unusable,
         {"onlinefile", "jsonparserror", "error_noCorrectNewFile", "offlinefile",
          "loadedCorrectly"}},
        {NetFault::WrongType,
         unusable,
         {"onlinefile", "jsonparserror", "error_noCorrectNewFile", "offlinefile",
          "loadedCorrectly"}},
        {NetFault::PlainRedirect, lost, offline},
        {NetFault::BadCertificate, lost, offline},
    };
    const std::string stored = R"({"date":"old","bonusActions":["sms"]})";
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(netFaultName(row.fault));
        test::RemoteFixture f;
        ASSERT_TRUE(f.setUp());
        Game& g = f.game();
        g.options.startUpTables().contentHost = faults.url(row.fault, "/");
        g.services.http =
            createCurlHttpClient(HttpClientConfig{row.connectMs, row.totalMs, faults.caFile()});
        ASSERT_TRUE(writeFileAtomically(f.doc("p.cfg"), "old"));
        ASSERT_TRUE(writeFileAtomically(f.doc("bc.cfg"), stored));

        int acted = 0, repeats = 0;
        RemoteHandlers promo;
        promo.onNewDocument = [&](const nlohmann::json&) { return ++acted > 0; };
        promo.onRepeatCheck = [&] { ++repeats; };
        RemoteHandlers bonus;
        std::vector<std::string> inForce;
        bonus.onAccept = [&](const nlohmann::json&, const nlohmann::json*) { ++acted; };
        bonus.onInForce = [&](const nlohmann::json& d) {
            inForce.push_back(d.value("date", ""));
            trackEvent(g, "loadedCorrectly", "xcnsdebug");
        };
        auto p = RemoteConfigCycle::create(g, promotionsRemote(), promo);
        auto b = RemoteConfigCycle::create(g, onlineBonusRemote(), bonus);
        p->check();
        b->check();
        ASSERT_TRUE(f.settle());

        Events marker{"rechecking"}, cache{"rechecking"};
        marker.insert(marker.end(), row.marker.begin(), row.marker.end());
        cache.insert(cache.end(), row.cache.begin(), row.cache.end());
        EXPECT_EQ(f.takeEvents("promodebug"), marker);
        EXPECT_EQ(f.takeEvents("xcnsdebug"), cache);
        EXPECT_EQ(acted, 0);
        EXPECT_EQ(repeats, row.marker == lost ? 0 : 1);
        EXPECT_EQ(inForce, std::vector<std::string>{"old"});
        EXPECT_EQ(readWholeFile(f.doc("p.cfg")), "old");
        EXPECT_EQ(readWholeFile(f.doc("bc.cfg")), stored);
        EXPECT_FALSE(std::filesystem::exists(f.doc("pc.cfg")));
        EXPECT_TRUE(f.temporaryFiles().empty());
    }
    EXPECT_EQ(faults.plainVisits, 0);
}

}  // namespace
}  // namespace kb
