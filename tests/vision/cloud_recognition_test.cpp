// Cloud recognition of the vision platform against a real korvel-server: the server recognises,
// the device tracks, nothing is sent while recognition is off, and an unreachable server falls
// back to the local targets with one warning.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/temp_folder.h"
#include "platform/vision/vision_ar_platform.h"
#include "server/server_harness.h"
#include "support/log_capture.h"
#include "vision/poster_folder.h"

namespace korvel::testing {
namespace {

using server::testing::ServerProcess;

// A content folder of application "demo" with two posters, and a synthetic scene of the
// second one in view, looping: however slowly the server answers, the camera never runs out.
struct CloudScene {
    TempFolder folder;
    CloudScene() {
        std::filesystem::create_directories(folder / "content" / "targets");
        std::filesystem::create_directories(folder / "content" / "apps");
        writeText(folder / "content" / "apps" / "demo.json", R"({"application_info": {}})");
        writePoster(folder / "content" / "targets" / "one.png", 11);
        writePoster(folder / "content" / "targets" / "two.png", 12);
        writeText(folder / "content" / "targets" / "targets.json",
                  R"({"targets":[)" + targetEntry("uid-one", "one.png") + "," +
                      targetEntry("uid-two", "two.png") + "]}");
        writeText(folder / "scene.json", R"({"poster": "content/targets/two.png",
            "markerWidth": 0.2, "width": 640, "height": 480, "fov": 50, "fps": 30, "loop": true,
            "keyframes": [{"time": 0, "distance": 2, "pitch": 20, "yaw": 10},
                          {"time": 40, "distance": 2.2, "pitch": 25, "yaw": 20}]})");
    }
    std::unique_ptr<ServerProcess> startServer() const {
        return std::make_unique<ServerProcess>(folder / "content", folder / "server.db",
                                               std::vector<std::string>{});
    }
    VisionArPlatform::Options options(HttpClient& http, const ServerProcess& server,
                                      bool localTargets) const {
        VisionArPlatform::Options o;
        o.camera = "synthetic:" + (folder / "scene.json").string();
        if (localTargets)
            o.targets = folder / "content";
        o.paced = false;
        o.recognition = VisionArPlatform::Recognition::Cloud;
        o.http = &http;
        o.recognitionUrl = server.url("recognition/demo");
        o.featureCache = folder / "cache";
        return o;
    }
};

// The platform, its HTTP client and the queue their answers come back on.
struct Session {
    explicit Session(const CloudScene& scene, const ServerProcess& server, bool localTargets)
        : http(queue, codec), ar(scene.options(http, server, localTargets)) {
        subscriptions += ar.newSearchResult.subscribe([this](const TargetSearchResult& r) {
            results.push_back(r.uniqueTargetId + " " + r.targetName);
            ar.startTracking(r.uniqueTargetId);
        });
        ar.initialize();
    }
    // Runs frames until `done` holds (false after a generous time); the camera and the HTTP
    // transfers run on their own threads.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || ar.sessionEnded())
                return false;
            step();
        }
        return true;
    }
    void step() {
        queue.drain();
        ar.update(time += 1.0 / 30.0);
    }
    // OnReset, as the AR session does it: tracking cleared, recognition on again.
    void reset() {
        ar.clearTrackables();
        ar.setCloudRecognitionEnabled(true);
    }

    MainThreadQueue queue;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    VisionArPlatform ar;
    std::vector<std::string> results;
    SubscriptionBag subscriptions;
    double time = 0.0;
};

int recognitionRequests(const ServerProcess& server) {
    const std::string log = server.stderrText();
    int count = 0;
    for (std::size_t at = log.find("POST /recognition/demo"); at != std::string::npos;
         at = log.find("POST /recognition/demo", at + 1)) {
        ++count;
    }
    return count;
}

TEST(CloudRecognition, TheServerRecognisesTheDeviceTracksAndNothingIsSentWhileOff) {
    CloudScene scene;
    auto server = scene.startServer();
    Session session(scene, *server, false);
    EXPECT_TRUE(session.ar.database()->empty()) << "no local target: only the server knows them";

    ASSERT_TRUE(session.runUntil([&] { return session.ar.isTracking(); }))
        << session.ar.cloudRecognizer()->picturesSent() << " pictures sent\n"
        << server->stderrText();
    EXPECT_EQ(session.results, std::vector<std::string>{"uid-two Affiche uid-two"});
    EXPECT_EQ(session.ar.trackedTarget(), "uid-two");
    EXPECT_FALSE(session.ar.cloudRecognitionEnabled());
    ASSERT_GE(session.ar.cloudRecognizer()->picturesSent(), 1);
    const int sent = session.ar.cloudRecognizer()->picturesSent();
    // The server logs a request once it has answered it: the last line may come a little later.
    ASSERT_TRUE(session.runUntil([&] { return recognitionRequests(*server) >= sent; }));
    const int received = recognitionRequests(*server);
    EXPECT_EQ(received, sent);
    // At most four pictures a second of camera time, one at a time.
    EXPECT_LE(sent, static_cast<int>(session.time * 4.0) + 1);

    // Ten seconds of camera time with the marker open: tracked locally, no request at all.
    const double until = session.time + 10.0;
    ASSERT_TRUE(session.runUntil([&] { return session.time >= until; }));
    EXPECT_TRUE(session.ar.isTracking());
    EXPECT_EQ(session.ar.cloudRecognizer()->picturesSent(), sent);
    EXPECT_EQ(recognitionRequests(*server), received);

    // OnReset: recognition asks the server again.
    session.reset();
    ASSERT_TRUE(session.runUntil([&] { return session.results.size() == 2; }))
        << session.ar.cloudRecognizer()->picturesSent() << " pictures sent\n"
        << server->stderrText();
    EXPECT_GT(recognitionRequests(*server), received);
    EXPECT_EQ(session.results.back(), "uid-two Affiche uid-two");
}

TEST(CloudRecognition, TheCameraReopenedAfterAPauseTracksTheTargetTheServerRecognised) {
    CloudScene scene;
    auto server = scene.startServer();
    Session session(scene, *server, false);
    ASSERT_TRUE(session.runUntil([&] { return session.ar.isTracking(); })) << server->stderrText();
    const int sent = session.ar.cloudRecognizer()->picturesSent();

    // Only the server knew the target: the reopened camera still has what it sent back.
    session.ar.pause(true);
    EXPECT_FALSE(session.ar.isTracking());
    session.ar.pause(false);
    ASSERT_TRUE(session.runUntil([&] { return session.ar.isTracking(); }));
    EXPECT_EQ(session.ar.trackedTarget(), "uid-two");
    EXPECT_EQ(session.results.size(), 1u) << "found again, not recognised again";
    EXPECT_EQ(session.ar.cloudRecognizer()->picturesSent(), sent);
}

TEST(CloudRecognition, AnUnreachableServerFallsBackToTheLocalTargetsWithOneWarning) {
    CloudScene scene;
    auto server = scene.startServer();
    LogCapture log;
    Session session(scene, *server, true);
    ASSERT_TRUE(session.runUntil([&] { return session.ar.isTracking(); }));
    ASSERT_EQ(session.results.size(), 1u);
    EXPECT_FALSE(log.contains(log::Level::Warning, "cannot be reached"));

    // The server goes away mid-session: the open marker stays tracked.
    server->stop();
    const double until = session.time + 2.0;
    ASSERT_TRUE(session.runUntil([&] { return session.time >= until; }));
    EXPECT_TRUE(session.ar.isTracking());

    // The next recognition falls back to the local targets, and says so once.
    for (std::size_t round = 2; round <= 3; ++round) {
        session.reset();
        ASSERT_TRUE(session.runUntil([&] { return session.results.size() == round; }))
            << log.text();
        EXPECT_EQ(session.results.back(), "uid-two Affiche uid-two");
    }
    std::size_t warnings = 0;
    for (const auto& line : log.lines()) {
        if (line.level == log::Level::Warning &&
            line.message.find("cannot be reached") != std::string::npos)
            ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << log.text();
}

}  // namespace
}  // namespace korvel::testing
