/*
 * The content fetch routines run against a local HTTP server with a real curl client, and a
 * recording controller notes what they hand over. A typical test sets the server's answer, starts
 * a routine on the controller, steps the world until a callback has been recorded, and then
 * compares the records, the requests and the log. Held answers let the timeout and cancellation
 * tests act while a request is still open. The last test needs none of this and checks the URL
 * functions directly.
 */
#include "content/content_fetch.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content_url.h"
#include "content/marker_manager.h"
#include "description_fixture.h"
#include "engine/scene/behaviour.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::CannedResponse;
using testing::TestHttpServer;
using testing::TestWorld;

// This is the path that target U1, application korvel-demo and device D1 give. The server's
// answers are registered under it, so it has to change together with the arguments passed to the
// fetch routines.
const std::string kTarget = "/index.php?/WSC/get_content/U1/korvel-demo/D1/";

// Stands in for the AR controller: records what the fetch hands it.
class RecordingController : public Behaviour, public ContentFetchTarget {
  public:
    // The values are copied out of the manager during the call, so the test can read them later
    // without relying on the manager still being alive.
    struct Placed {
        std::string markerUID;
        bool addMarker;
        std::optional<std::string> markerId;
        std::size_t layers;
    };
    struct Namecard {
        std::string markerUID;
        std::optional<std::string> lowLodUrl;
        NamecardLayout layout;
    };

    void placeContent(MarkerManager& mng, const std::string& markerUID, bool addMarker) override {
        // The call is recorded before the exception is thrown. A failed placement therefore still
        // counts as an attempt and also makes answered() true.
        placed.push_back({markerUID, addMarker, mng.marker.id, mng.marker.layers.size()});
        if (failPlacement)
            throw std::runtime_error("no widget template");
    }
    void placeNamecard(const std::string& markerUID, const MarkerData& marker,
                       const NamecardLayout& layout) override {
        namecards.push_back({markerUID, marker.target_low_lod_url, layout});
    }
    void OnCancel(bool error) override { cancels.push_back(error); }

    // Any callback ends the waiting, an error included, so a failing fetch does not keep a test
    // stepping until its limit.
    bool answered() const { return !placed.empty() || !namecards.empty() || !cancels.empty(); }

    bool failPlacement = false;
    std::vector<Placed> placed;
    std::vector<Namecard> namecards;
    std::vector<bool> cancels;
};

class ContentFetchTest : public ::testing::Test {
  protected:
    ContentFetchTest()
        : client(world->mainThreadQueue(), codec),
          controller(world->createNode("ARCamera").addComponent<RecordingController>()) {}

    // Fetches the content of target "U1" for application "korvel-demo" on device "D1".
    void fetch(const std::string& baseUrl) {
        // The controller plays two parts: the routine runs on it, and it is also the target that
        // receives the result.
        controller.startRoutine(
            fetchContent(client, world->time(), {baseUrl, "korvel-demo", "D1"}, "U1", controller));
        ASSERT_TRUE(world.stepUntilReported([&] { return controller.answered(); }));
        // The extra steps give a second callback the chance to arrive, so that the checks on the
        // number of records can catch it.
        world.step(2);
    }

    // A placement is tolerated only where the test itself made it fail. Comparing the whole
    // cancels vector checks two things at once: there was exactly one cancel, and it carried the
    // error flag.
    void expectClosedWithError() {
        EXPECT_TRUE(controller.placed.empty() || controller.failPlacement);
        EXPECT_TRUE(controller.namecards.empty());
        EXPECT_EQ(controller.cancels, std::vector<bool>{true});
        EXPECT_TRUE(
            world.log().contains(log::Level::Error, "Error happened during content creation"))
            << world.log().text();
    }

    // The order of these members matters. The client is built from the world's queue and the
    // codec, and the controller lives on a node of the world, so the world and the codec must come
    // first. Destruction runs in reverse, which ends the client before the things it refers to.
    TestWorld world;
    TestHttpServer server;
    PngJpegImageCodec codec;
    CurlHttpClient client;
    RecordingController& controller;
};

TEST_F(ContentFetchTest, OneGetOfTheMarkerDescriptionIsParsedAndPlaced) {
    const std::string description =
        testing::oneLayer(R"({"id":"1001","type":{"format":"Image"},"file":{"source":"S"}})");
    server.setResponse("GET", kTarget, {200, description, "application/json"});

    fetch(server.baseUrl());

    const auto requests = server.requests();
    // The size is asserted before the first element is read, and it also shows that the
    // description was not requested twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kTarget);
    EXPECT_EQ(requests[0].body, "");
    ASSERT_EQ(controller.placed.size(), 1u);
    EXPECT_EQ(controller.placed[0].markerUID, "U1");
    EXPECT_TRUE(controller.placed[0].addMarker);
    // The id 101, like the 210 and 297 in the log below, comes from the description fixture. The
    // 1001 in this test's text is the id of the layer's content.
    EXPECT_EQ(controller.placed[0].markerId, "101");
    EXPECT_EQ(controller.placed[0].layers, 1u);
    EXPECT_TRUE(controller.cancels.empty());
    EXPECT_EQ(client.activeTransfers(), 0u);

    const auto& log = world.log();
    EXPECT_TRUE(log.contains(log::Level::Info, "URL = " + server.url(kTarget))) << log.text();
    EXPECT_TRUE(log.contains(log::Level::Info, "JSON = " + description));
    EXPECT_TRUE(log.contains(log::Level::Info, "<color=orange>WIDTH </color>= 210"));
    EXPECT_TRUE(log.contains(log::Level::Info, "<color=orange>HEIGHT </color>= 297"));
    EXPECT_EQ(log.count(log::Level::Error), 0u);
}

TEST_F(ContentFetchTest, AnUnusableAnswerClosesTheMarkerWithAnError) {
    // The last two cases differ in kind: one is JSON cut off in the middle, the other is
    // well-formed JSON that announces two layouts and supplies none.
    const std::vector<std::pair<const char*, CannedResponse>> cases = {
        {"empty answer", {200, ""}},
        {"404 page", {404, "<html><body>Not Found</body></html>", "text/html"}},
        {"server error", {500, "Internal Server Error"}},
        {"malformed description", {200, R"({"type":"poster","data":{"nb_layouts":1,)"}},
        {"incomplete description", {200, R"({"data":{"nb_layouts":2,"layouts":[]}})"}},
    };
    for (const auto& [name, response] : cases) {
        SCOPED_TRACE(name);
        // The controller and the log are shared by all the cases. With an old cancel still
        // recorded, answered() would be true at once and the checks could pass on the previous
        // case's result.
        controller.cancels.clear();
        controller.placed.clear();
        world.log().clear();
        server.setResponse("GET", kTarget, response);
        fetch(server.baseUrl());
        expectClosedWithError();
        // The body is logged as it was received, even when it turns out to be unusable.
        EXPECT_TRUE(world.log().contains(log::Level::Info, "JSON = " + response.body));
    }
    // One request for each case shows that a failed answer is not retried.
    EXPECT_EQ(server.requestCount(), cases.size());
}

TEST_F(ContentFetchTest, AnUnreachableServerClosesTheMarkerWithAnError) {
    // A port on which nothing listens: bound, then closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the system to choose a free one. getsockname() then writes
    // the chosen port back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);

    // sin_port is in network byte order, so it has to be converted before it is written into the
    // URL.
    fetch("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    expectClosedWithError();
}

TEST_F(ContentFetchTest, AFailingPlacementClosesTheMarkerWithAnError) {
    server.setResponse("GET", kTarget, {200, testing::describe("{}")});
    controller.failPlacement = true;
    fetch(server.baseUrl());
    // The single record is the attempt that threw; placement is not tried again after the failure.
    EXPECT_EQ(controller.placed.size(), 1u);
    expectClosedWithError();
}

TEST_F(ContentFetchTest, ADescriptionWithoutDataPlacesOnlyTheMarker) {
    // A missing "data" is accepted and gives a marker with no layers. That differs from a "data"
    // whose announced layouts are absent, which closes the marker with an error.
    server.setResponse("GET", kTarget, {200, R"({"type":"poster","id":"7"})"});
    fetch(server.baseUrl());
    ASSERT_EQ(controller.placed.size(), 1u);
    EXPECT_EQ(controller.placed[0].layers, 0u);
    EXPECT_TRUE(controller.cancels.empty());
}

TEST_F(ContentFetchTest, BusinessCardsGetTheNamecardLayout) {
    struct Case {
        int width, height;
        std::optional<float> parentScale;
        Vector2 position, size;
    };
    // The longer side is scaled to 1 and the other side keeps the ratio; the position is half the
    // width and minus half the height. For 400 by 200 the size is (1, 200 / 400 = 0.5) and the
    // position (0.5, -0.25). Only the portrait card gets a parentScale; a square is treated like a
    // landscape card.
    const std::vector<Case> cases = {
        {400, 200, std::nullopt, {0.5f, -0.25f}, {1.0f, 0.5f}},
        {200, 400, 64.0f, {0.25f, -0.5f}, {0.5f, 1.0f}},
        {300, 300, std::nullopt, {0.5f, -0.5f}, {1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        controller.namecards.clear();
        // The type "vcard" is what sends the result to placeNamecard() and not to placeContent().
        server.setResponse(
            "GET", kTarget,
            {200, R"({"type":"vcard","id":"113","target_width":)" + std::to_string(c.width) +
                      R"(,"target_height":)" + std::to_string(c.height) +
                      R"(,"target_low_lod_url":"low.png","data":{"nb_layouts":0}})"});
        fetch(server.baseUrl());
        ASSERT_EQ(controller.namecards.size(), 1u);
        const auto& card = controller.namecards[0];
        EXPECT_EQ(card.markerUID, "U1");
        EXPECT_EQ(card.lowLodUrl, "low.png");
        EXPECT_EQ(card.layout.parentScale, c.parentScale);
        EXPECT_FLOAT_EQ(card.layout.position.x, c.position.x);
        EXPECT_FLOAT_EQ(card.layout.position.y, c.position.y);
        EXPECT_FLOAT_EQ(card.layout.size.x, c.size.x);
        EXPECT_FLOAT_EQ(card.layout.size.y, c.size.y);
    }
    EXPECT_TRUE(controller.placed.empty());
    EXPECT_TRUE(controller.cancels.empty());
}

TEST_F(ContentFetchTest, ABusinessCardWithoutAUsableSizeIsLaidOutAsASquare) {
    // The sizes are unusable in different ways: one is missing, one is zero, one is negative and
    // one is positive but tiny. For the last, 85 / 1e-40 is 8.5e41, beyond the largest float of
    // about 3.4e38, so checking that both sides are above zero would not be enough.
    for (const char* sizes : {R"("target_width":85)", R"("target_width":0,"target_height":55)",
                              R"("target_width":-85,"target_height":55)",
                              R"("target_width":85,"target_height":1e-40)"}) {
        SCOPED_TRACE(sizes);
        controller.namecards.clear();
        world.log().clear();
        server.setResponse("GET", kTarget, {200, std::string(R"({"type":"vcard",)") + sizes + "}"});
        fetch(server.baseUrl());
        ASSERT_EQ(controller.namecards.size(), 1u);
        const NamecardLayout& layout = controller.namecards[0].layout;
        EXPECT_FALSE(layout.parentScale);
        // This is the same layout as for the 300 by 300 card, and the parentScale stays unset.
        EXPECT_EQ(layout.position, Vector2(0.5f, -0.5f));
        EXPECT_EQ(layout.size, Vector2(1.0f, 1.0f));
        // The bad size is only a warning: the card is still placed and the marker is not
        // cancelled.
        EXPECT_TRUE(world.log().contains(log::Level::Warning, "Marker U1 has no usable size"))
            << world.log().text();
    }
    EXPECT_TRUE(controller.cancels.empty());
}

TEST_F(ContentFetchTest, AnErrorAnswerIsReportedWithItsStatusAndTheServersMessage) {
    struct Case {
        const char* name;
        CannedResponse response;
        std::string reported;
    };
    // The message depends on the body. The text of a JSON "error" member is taken out, a plain
    // body is quoted as it is, and an empty body leaves nothing after "from the server". An
    // "error" object counts as a failure even with status 200.
    const std::vector<Case> cases = {
        {"unknown application",
         {404, R"({"error":"unknown application 'nope'"})", "application/json"},
         "HTTP 404 from the server: unknown application 'nope'"},
        {"server failure", {503, "busy", "text/plain"}, "HTTP 503 from the server: busy"},
        {"error object with 200",
         {200, R"({"error":"marker withdrawn"})", "application/json"},
         "HTTP 200 with an error: marker withdrawn"},
        {"redirect not followed", {304, ""}, "HTTP 304 from the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.cancels.clear();
        controller.placed.clear();
        world.log().clear();
        server.setResponse("GET", kTarget, c.response);
        fetch(server.baseUrl());
        expectClosedWithError();
        EXPECT_TRUE(controller.placed.empty());
        EXPECT_TRUE(
            world.log().contains(log::Level::Warning, "content of marker U1: " + c.reported))
            << world.log().text();
        // The status and message are reported instead of a parser complaint, which would hide what
        // the server said.
        EXPECT_FALSE(world.log().contains("malformed JSON"));
    }
}

TEST_F(ContentFetchTest, ADescriptionThatNeverArrivesTimesOutAfterFifteenSeconds) {
    CannedResponse held{200, testing::describe("{}")};
    held.hold = true;
    server.setResponse("GET", kTarget, held);
    controller.startRoutine(fetchContent(
        client, world->time(), {server.baseUrl(), "korvel-demo", "D1"}, "U1", controller));
    // Time is advanced only once the server holds the request, so the timeout is tested on a
    // request that was really sent.
    ASSERT_TRUE(server.waitForHeld(1));
    // The two steps stand on either side of the 15 second limit: after 14.5 s the request must
    // still be open, and after 15.5 s it must have been given up.
    world.stepFor(14.5);
    EXPECT_TRUE(controller.cancels.empty());
    EXPECT_EQ(client.activeTransfers(), 1u);
    world.stepFor(1.0);
    expectClosedWithError();
    EXPECT_TRUE(world.log().contains(log::Level::Warning,
                                     "content of marker U1: timeout: no answer within 15 s"))
        << world.log().text();
    // The abandoned request is released at once; its late answer changes nothing.
    EXPECT_TRUE(world.stepUntilReported([&] { return client.activeTransfers() == 0; }));
    server.releaseHeld();
    // These steps let the late answer come through if it still could; the counts below show that
    // it neither placed anything nor cancelled a second time.
    world.step(3);
    EXPECT_TRUE(controller.placed.empty());
    EXPECT_EQ(controller.cancels.size(), 1u);
}

TEST_F(ContentFetchTest, AStoppedFetchReleasesItsRequest) {
    CannedResponse held{200, testing::describe("{}")};
    held.hold = true;
    server.setResponse("GET", kTarget, held);
    controller.startRoutine(fetchContent(
        client, world->time(), {server.baseUrl(), "korvel-demo", "D1"}, "U1", controller));
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_EQ(client.activeTransfers(), 1u);

    // Stopping the routine from outside must also end its transfer, which the client's count shows
    // on the next line.
    controller.stopAllRoutines();
    EXPECT_TRUE(world.stepUntilReported([&] { return client.activeTransfers() == 0; }));
    server.releaseHeld();
    world.step(5);
    // Unlike a timeout, a stopped fetch reports nothing at all, not even a cancel.
    EXPECT_FALSE(controller.answered());
}

TEST_F(ContentFetchTest, TheCardHoldersContentIsPlacedWithoutASecondMarker) {
    // The card holder's address is appended as the last part, without a slash after it.
    const std::string target = kTarget + "elodie.dupre@example.com";
    server.setResponse("GET", target, {200, testing::oneLayer(R"({"id":"1201"})")});
    controller.startRoutine(fetchNamecardContent(client, {server.baseUrl(), "korvel-demo", "D1"},
                                                 "U1", "elodie.dupre@example.com", controller));
    ASSERT_TRUE(world.stepUntilReported([&] { return controller.answered(); }));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, target);
    ASSERT_EQ(controller.placed.size(), 1u);
    EXPECT_EQ(controller.placed[0].markerUID, "U1");
    // The flag is false here and true for the marker's own content, which is how the controller
    // can tell the two fetches apart.
    EXPECT_FALSE(controller.placed[0].addMarker);
    EXPECT_EQ(controller.placed[0].layers, 1u);
    EXPECT_TRUE(world.log().contains(log::Level::Info, "URL = " + server.url(target)));
}

TEST_F(ContentFetchTest, AnUnusableCardHolderAnswerLeavesTheMarkerOpen) {
    // Whatever path is requested gets this answer, so the test does not depend on how the address
    // is written into the URL.
    server.setDefaultResponse({404, "<html>Not Found</html>", "text/html"});
    controller.startRoutine(fetchNamecardContent(client, {server.baseUrl(), "korvel-demo", "D1"},
                                                 "U1", "nobody@example.com", controller));
    // The wait is on the log because no callback is expected; waiting for answered() would run to
    // its limit.
    ASSERT_TRUE(world.stepUntilReported([&] { return world.log().count(log::Level::Error) > 0; }));
    world.step(2);
    EXPECT_TRUE(controller.placed.empty());
    EXPECT_TRUE(controller.cancels.empty());
    // The HTML page reaches the parser here, so the error is about JSON. The marker's own fetch
    // reports the HTTP status instead.
    EXPECT_TRUE(world.log().contains(log::Level::Error, "malformed JSON")) << world.log().text();
    EXPECT_EQ(client.activeTransfers(), 0u);
}

TEST(ContentUrlTest, PartsAreJoinedAsOnePathSegmentEach) {
    // A base address may end in a slash or not; exactly one is placed before index.php. Inside a
    // part, characters that would split or end the path are escaped: "a/../b?x=1#f" becomes
    // "a%2F..%2Fb%3Fx=1%23f", with "=" and the dots kept. Spaces become %20, and a non-ASCII
    // letter is escaped byte by byte, so the two UTF-8 bytes C3 A9 give %C3%A9.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {contentUrl("https://content.example.org/", "U1", "korvel-demo", "D1"),
         "https://content.example.org/index.php?/WSC/get_content/U1/korvel-demo/D1/"},
        {contentUrl("https://content.example.org/api", "3f2a9c", "app", "d-1"),
         "https://content.example.org/api/index.php?/WSC/get_content/3f2a9c/app/d-1/"},
        {contentUrl("http://h/", "a/../b?x=1#f", "app name", "D1"),
         "http://h/index.php?/WSC/get_content/a%2F..%2Fb%3Fx=1%23f/app%20name/D1/"},
        {namecardContentUrl("http://h/", "U1", "app", "D1", "elodie.dupre@example.com"),
         "http://h/index.php?/WSC/get_content/U1/app/D1/elodie.dupre@example.com"},
        // A word read off a card may hold anything: it stays one path segment.
        {namecardContentUrl("http://h/", "U1", "app", "D1", "jo \xC3\xA9\"l@x.fr/../#"),
         "http://h/index.php?/WSC/get_content/U1/app/D1/jo%20%C3%A9%22l@x.fr%2F..%2F%23"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(url, expected);
}

}  // namespace
}  // namespace korvel
