// What happens while a closing upload waits for its answer: a quit request waits for it instead
// of sending the marker again, and a marker found meanwhile keeps its record while the sent
// document's file, moved aside for it, is deleted once the answer comes.
#include <string>

#include <gtest/gtest.h>

#include "platform/curl/curl_http_client.h"
#include "platform/stb/stb_image_codec.h"
#include "stats_world.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

class UploadInFlight : public ::testing::Test {
  protected:
    UploadInFlight() {
        CannedResponse held(200, "{\"stored\":true}", "application/json");
        held.hold = true;
        server.setResponse("POST", "/index.php?WSC/send_json_stats", held);
        w.connect(http, server.baseUrl());
        w.test().step();
        w.findMarker("102");
        w.addContent("1002");
        w.test().stepFor(6);
        w.closeMarker(false);
        w.test().step(2);  // the final save, then the post
        EXPECT_TRUE(server.waitForHeld(1));
    }
    ~UploadInFlight() override { server.releaseHeld(); }

    TestHttpServer server;
    TempFolder dir;
    StatsWorld w{dir.path()};
    StbImageCodec codec;
    CurlHttpClient http{w.world().mainThreadQueue(), codec};
};

TEST_F(UploadInFlight, AQuitWaitsForTheUploadUnderWayAndIsDoneOnce) {
    int done = 0;
    Subscription counted = StatsManager::sendStatsDone.subscribe([&] { ++done; });
    w.quit();
    w.test().step(4);
    EXPECT_EQ(done, 0);
    server.releaseHeld();
    ASSERT_TRUE(w.test().stepUntilReported([&] { return done == 1; }));
    w.test().step(4);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(w.statsFile()));
}

TEST_F(UploadInFlight, AMarkerFoundMeanwhileKeepsItsRecordAndTheSentFileGoes) {
    w.findMarker("103");
    w.addContent("1004");
    EXPECT_EQ(w.recorder().folder().pendingFiles().size(), 1u);  // moved aside
    server.releaseHeld();
    ASSERT_TRUE(
        w.test().stepUntilReported([&] { return w.recorder().folder().pendingFiles().empty(); }));
    ASSERT_NE(w.recorder().markerStats, nullptr);
    EXPECT_EQ(w.recorder().markerStats->marker_ID, "103");
    w.test().stepFor(6);
    EXPECT_NE(w.statsText().find("\"marker_ID\":\"103\""), std::string::npos);
}

}  // namespace
}  // namespace korvel::testing
