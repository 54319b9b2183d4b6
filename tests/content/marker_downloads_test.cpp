/*
 * Checks the cap that MarkerDownloads puts on the bytes one open marker may download, with a real
 * HTTP client talking to a test server. The tests name a marker with open(), send requests through
 * the downloads object, let finished() step the world until each is done, and then compare the
 * result, the error, the body and the logged warning. The body sizes carry the cases: 600 and 400
 * reach the cap of 1000 exactly, while a second 600 would pass it.
 */
#include "content/marker_downloads.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestHttpServer;
using testing::TestWorld;

// A marker may download 1000 bytes: a body of 600, then one of 400, fill it.
class MarkerDownloadsTest : public ::testing::Test {
  protected:
    MarkerDownloadsTest() : client(world->mainThreadQueue(), codec), downloads(client, 1000) {
        server.setResponse("GET", "/big", {200, std::string(600, 'b')});
        server.setResponse("GET", "/small", {200, std::string(400, 's')});
        server.setResponse("POST", "/upload", {200, "stored"});
    }

    HttpRequest finished(HttpRequest request) {
        // Requests complete only while the world is stepped, so reading a result without this wait
        // would be too early. A request that never finishes is recorded as a failure, but the test
        // goes on.
        EXPECT_TRUE(world.stepUntilReported([&] { return request.isDone(); }));
        return request;
    }
    bool warned(const std::string& marker, const std::string& target, int count) {
        // Matches the whole message, including the number of downloads left out so far for the
        // marker, so the tests can check that this count grows and starts again.
        return world.log().contains(log::Level::Warning,
                                    "Marker " + marker + ": " + server.url(target) +
                                        " left out, its downloads would pass 1000 bytes (" +
                                        std::to_string(count) + " left out)");
    }

    // The order of these members matters: client is built from world and codec, and downloads from
    // client. C++ constructs them in this order and destroys them in reverse.
    TestWorld world;
    TestHttpServer server;
    PngJpegImageCodec codec;
    CurlHttpClient client;
    MarkerDownloads downloads;
};

TEST_F(MarkerDownloadsTest, DownloadsPastTheOpenMarkersCapAreLeftOutWithAWarning) {
    downloads.open("U1");
    EXPECT_EQ(finished(downloads.getText(server.url("/big"))).text(), std::string(600, 'b'));

    // 600 more would pass the cap: left out whole, while a body that fits still comes.
    const HttpRequest over = finished(downloads.getBytes(server.url("/big")));
    // 600 of the 1000 bytes are used, so 400 remain and a second 600 does not fit. The refused
    // body must not be counted, or the 400 bytes fetched below would fail as well.
    EXPECT_EQ(over.result(), HttpResult::DataProcessingError);
    EXPECT_EQ(over.error(), "Marker U1: download left out, at most 1000 bytes are downloaded");
    EXPECT_TRUE(over.data().empty());
    EXPECT_TRUE(warned("U1", "/big", 1)) << world.log().text();
    EXPECT_EQ(finished(downloads.getText(server.url("/small"))).text(), std::string(400, 's'));

    // The cap is reached: the next download is refused without a request.
    const std::size_t sent = server.requestCount();
    // 600 + 400 = 1000 bytes are used now. The unchanged request count proves that the refusal
    // comes before anything is sent.
    const HttpRequest refused = finished(downloads.getTexture(server.url("/small")));
    EXPECT_EQ(refused.error(), "Marker U1: download left out, at most 1000 bytes are downloaded");
    EXPECT_EQ(server.requestCount(), sent);
    EXPECT_TRUE(warned("U1", "/small", 2)) << world.log().text();

    // Uploads are not downloads.
    MultipartForm form;
    form.addField("json_stats", "{}");
    // Sent while the cap is already reached, so its success, with the response body delivered,
    // shows that posting a form is not held back.
    const HttpRequest upload = finished(downloads.postForm(server.url("/upload"), std::move(form)));
    EXPECT_EQ(upload.text(), "stored") << upload.error();
}

TEST_F(MarkerDownloadsTest, EachMarkerHasItsOwnCapAndNoneHoldsWithoutAnOpenMarker) {
    downloads.open("U1");
    EXPECT_EQ(finished(downloads.getText(server.url("/big"))).result(), HttpResult::Success);
    EXPECT_EQ(finished(downloads.getText(server.url("/small"))).result(), HttpResult::Success);
    downloads.close();
    // Two bodies of 600 make 1200 bytes, which would pass the cap if it still applied after
    // close().
    EXPECT_EQ(finished(downloads.getText(server.url("/big"))).result(), HttpResult::Success);
    EXPECT_EQ(finished(downloads.getText(server.url("/big"))).result(), HttpResult::Success);

    // U1 used its full 1000 bytes, yet U2 gets 600 at once, and its count of downloads left out
    // starts again at 1.
    downloads.open("U2");
    EXPECT_EQ(finished(downloads.getText(server.url("/big"))).result(), HttpResult::Success);
    EXPECT_EQ(finished(downloads.getText(server.url("/big"))).error(),
              "Marker U2: download left out, at most 1000 bytes are downloaded");
    EXPECT_TRUE(warned("U2", "/big", 1)) << world.log().text();
}

}  // namespace
}  // namespace korvel
