/*
 * Runs HTTP fetches inside routines against a local test server and checks when a routine resumes
 * and what ends its transfer. The fixture hands one client the world's main thread queue, and each
 * fetcher added to the world awaits a request and reports into the fixture's counter and string.
 * Because the fetchers share these, the counter is the total of resumptions in a test. The server
 * withholds its answer on one path until told to release it, so a routine can be stopped while its
 * transfer is still open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

// Fetches one text in a routine started with the behaviour, as the content fetch does.
struct Fetcher : Behaviour {
    HttpClient* client = nullptr;
    std::string url;
    int* resumed = nullptr;
    std::string* received = nullptr;

    Routine fetch() {
        HttpRequest request = client->getText(url);
        co_await request;
        ++*resumed;
        *received = request.text();
    }
    void start() override { startRoutine(fetch()); }
};

class HttpRoutineTest : public ::testing::Test {
  protected:
    HttpRoutineTest() : client(world->mainThreadQueue(), codec) {
        CannedResponse held{200, "late"};
        held.hold = true;
        server.setResponse("GET", "/held", held);
        server.setResponse("GET", "/now", {200, "now"});
    }

    Fetcher& addFetcher(const std::string& target) {
        Node& node = world->createNode("fetcher");
        auto& fetcher = node.addComponent<Fetcher>();
        fetcher.client = &client;
        fetcher.url = server.url(target);
        fetcher.resumed = &resumed;
        fetcher.received = &received;
        return fetcher;
    }

    TestHttpServer server;
    TestWorld world;
    PngJpegImageCodec codec;
    // Built from the world's queue and the codec, so it has to stay declared after both; it is
    // then also destroyed before them.
    CurlHttpClient client;
    int resumed = 0;
    std::string received;
};

TEST_F(HttpRoutineTest, ARoutineResumesWithTheAnswerInALaterFrame) {
    addFetcher("/now");
    world.step();
    // The frame that starts the routine must not resume it, however quickly the server answers.
    EXPECT_EQ(resumed, 0);
    ASSERT_TRUE(world.stepUntilReported([&] { return resumed == 1; }));
    EXPECT_EQ(received, "now");
}

TEST_F(HttpRoutineTest, StoppingTheOwningRoutineCancelsTheTransferWithoutACallback) {
    const std::vector<std::pair<const char*, std::function<void(Fetcher&)>>> stops = {
        {"destroy", [](Fetcher& f) { f.node().world().destroy(f.node()); }},
        {"deactivate", [](Fetcher& f) { f.node().setActive(false); }},
        {"stopAllRoutines", [](Fetcher& f) { f.stopAllRoutines(); }},
    };
    // Withheld answers add up on the server, so the cases wait for 1, 2 and 3 of them; a constant
    // 1 would pass before the later requests had arrived.
    std::size_t held = 0;
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        Fetcher& fetcher = addFetcher("/held");
        world.step();
        ASSERT_TRUE(server.waitForHeld(++held));
        EXPECT_EQ(client.activeTransfers(), 1u);

        stop(fetcher);
        world.step();
        ASSERT_TRUE(world.stepUntilReported([&] { return client.activeTransfers() == 0; }));
    }
    // The held answers go out to closed connections; nothing of them reaches a routine.
    server.releaseHeld();
    addFetcher("/now");
    ASSERT_TRUE(world.stepUntilReported([&] { return resumed == 1; }));
    // Ten more frames give a late answer time to show up; it would raise the counter to 2 or
    // replace the text.
    world.step(10);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(received, "now");
}

}  // namespace
}  // namespace korvel
