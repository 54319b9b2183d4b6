// What happens while an upload waits for its answer: a quit request waits for it instead of
// sending the marker again, a marker found meanwhile keeps its record while the sent document's
// file, moved aside for it, is deleted once the answer comes, and a quit with such a marker open
// saves that marker at once. A close after a quit sends nothing more.
#include <string>

#include <gtest/gtest.h>

#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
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
    PngJpegImageCodec codec;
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

TEST_F(UploadInFlight, AQuitSavesTheMarkerOpenedMeanwhileBeforeWaitingOnTheNetwork) {
    int done = 0;
    Subscription counted = StatsManager::sendStatsDone.subscribe([&] { ++done; });
    w.findMarker("103");
    w.addContent("1004");
    w.test().step();
    w.quit();
    w.test().step(4);
    const std::string saved = w.statsText();
    EXPECT_NE(saved.find("\"marker_ID\":\"103\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"markerClosedStatus\":\"32\""), std::string::npos) << saved;
    EXPECT_EQ(done, 0);
    server.releaseHeld();
    ASSERT_TRUE(w.test().stepUntilReported([&] { return done == 1; }));
    w.test().step(4);
    EXPECT_EQ(done, 1);
    const auto posts = server.requests();
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_TRUE(posts[0].part("json_stats") && posts[1].part("json_stats"));
    EXPECT_NE(posts[0].part("json_stats")->content.find("\"marker_ID\":\"102\""),
              std::string::npos);
    EXPECT_EQ(posts[1].part("json_stats")->content, saved);
    EXPECT_TRUE(w.recorder().folder().pendingFiles().empty());
}

// The quit's own upload is in flight when the marker is closed, as the screen does on its way out.
class QuitThenClose : public ::testing::Test {
  protected:
    QuitThenClose() {
        CannedResponse held(200, "{\"stored\":true}", "application/json");
        held.hold = true;
        server.setResponse("POST", "/index.php?WSC/send_json_stats", held);
        w.connect(http, server.baseUrl());
        w.test().step();
        w.findMarker("102");
        w.addContent("1002");
        w.test().stepFor(2);
    }
    ~QuitThenClose() override { server.releaseHeld(); }

    TestHttpServer server;
    TempFolder dir;
    StatsWorld w{dir.path()};
    PngJpegImageCodec codec;
    CurlHttpClient http{w.world().mainThreadQueue(), codec};
};

TEST_F(QuitThenClose, OneUploadWithTheQuitsStatus) {
    int done = 0;
    Subscription counted = StatsManager::sendStatsDone.subscribe([&] { ++done; });
    w.quit();
    w.test().step(2);
    w.closeMarker(false);
    ASSERT_TRUE(server.waitForHeld(1));
    w.test().step(4);
    server.releaseHeld();
    ASSERT_TRUE(w.test().stepUntilReported([&] { return done == 1; }));
    w.test().stepFor(6);
    EXPECT_EQ(done, 1);
    const auto posts = server.requests();
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_TRUE(posts[0].part("json_stats"));
    const std::string& sent = posts[0].part("json_stats")->content;
    EXPECT_NE(sent.find("\"markerClosedStatus\":\"32\""), std::string::npos) << sent;
    EXPECT_FALSE(std::filesystem::exists(w.statsFile()));
}

}  // namespace
}  // namespace korvel::testing
