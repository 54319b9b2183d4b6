// The upload of the camera picture from the AR screen as korvel builds it: the request as it
// leaves (an in-process loopback server records it), what korvel-server stores of it, and the
// failures that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/ar_camera_feed.h"
#include "app/command_line.h"
#include "app/scene_builder.h"
#include "app/temp_folder.h"
#include "ar/capture_and_send_screen.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "engine/ui/button.h"
#include "platform/image_codec.h"
#include "platform/settings.h"
#include "server/database_probe.h"
#include "server/server_harness.h"
#include "support/log_capture.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

using server::testing::DatabaseProbe;
using server::testing::ServerProcess;
using server::testing::TempDir;

// The segments "u1" and "web" are the values that CaptureScreen stores in the settings; changing
// one side requires changing the other.
constexpr const char* kTarget = "/index.php?WSCV/send_content/u1/web/add_marker";

// The AR screen against the content server at `baseUrl`, with the user "u1" on "web".
class CaptureScreen {
  public:
    // The order matters: the services are built from the world and the options, the settings are
    // written through the world once the services exist, and the user and interface are in place
    // before the scene is built. The camera feed is attached last, to a scene that already has its
    // nodes.
    explicit CaptureScreen(const std::string& baseUrl) : folder_("korvel-capture") {
        options_.headless = true;
        options_.width = 64;
        options_.height = 48;
        options_.fixedStep = 1.0 / 30.0;
        options_.dataDir = folder_.path() / "data";
        options_.cacheDir = folder_.path() / "cache";
        options_.configDir = folder_.path() / "config";
        options_.contactsDir = folder_.path() / "contacts";
        world_.screen().setSize(options_.width, options_.height);
        services_ = std::make_unique<AppServices>(world_, options_, baseUrl);
        world_.service<Settings>()->setString("UDID_User", "u1");
        world_.service<Settings>()->setString("INTERFACE", "web");
        buildArScene(world_, SceneContext{options_, *services_});
        attachCameraFeed(world_);
        capture = world_.sceneRoot().getComponentInChildren<CaptureAndSendScreen>(true);
    }
    // The scene is torn down here, while the services are still alive, and not left to the
    // members' destructors. The node pointers are collected first because destroying a node while
    // walking the list of children would disturb the iteration.
    ~CaptureScreen() {
        world_.notifyApplicationQuit();
        std::vector<Node*> top;
        for (const auto& child : world_.sceneRoot().children())
            top.push_back(child.get());
        for (Node* node : top)
            world_.destroyImmediate(*node);
    }

    // Each frame advances the world by 1/30 s, however long the real wait between frames was.
    void step() { world_.step(static_cast<float>(options_.fixedStep)); }
    // Steps until `done`, waiting for the HTTP worker between frames, up to a long bound.
    bool stepUntil(const std::function<bool()>& done) {
        // The limit is 30 s of real time, measured on the steady clock so that a change of the
        // system time can't shorten it. The condition is tested before the first step, so one that
        // already holds costs no frame, and a timeout returns false for the caller to assert on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            world_.mainThreadQueue().waitForPending(std::chrono::milliseconds(50));
            step();
        }
        return true;
    }
    // Returns null when the screen or its plane is missing, or when the material's main texture is
    // not a Texture2D. The texture is the live one, so a later frame can change its content.
    std::shared_ptr<Texture2D> picture() const {
        if (!capture || !capture->nodeTex)
            return nullptr;
        auto* renderer = capture->nodeTex->getComponent<MeshRenderer>();
        return std::dynamic_pointer_cast<Texture2D>(renderer->material()->mainTexture());
    }
    // A texture can be there before it has any size, so the width is checked as well as the
    // pointer.
    bool hasPicture() const {
        auto texture = picture();
        return texture && texture->width() > 0;
    }
    World& world() { return world_; }
    const ImageCodec& codec() const { return services_->imageCodec(); }

    // Points into the scene that world_ owns, so it must not be used once the nodes are destroyed.
    // It is null when the scene has no such component.
    CaptureAndSendScreen* capture = nullptr;

  private:
    // Members are destroyed in reverse order: services_ goes first, while the world and the
    // options it was built from still exist, and folder_ goes last.
    TempFolder folder_;
    AppOptions options_;
    World world_;
    std::unique_ptr<AppServices> services_;
};

// Turns two digits at a time into one byte, e.g. "8950" into 0x89 and 0x50. A single digit left at
// the end is ignored, and a pair that doesn't start with a hex digit makes std::stoi throw.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The index of the first line holding `fragment` at or after `from`, or -1.
long lineIndex(const std::vector<LogCapture::Line>& lines, std::string_view fragment,
               long from = 0) {
    // A start at or past the end skips the loop and gives -1, so callers can pass the previous
    // index plus one without checking it.
    for (long i = from; i < static_cast<long>(lines.size()); ++i)
        if (lines[i].message.find(fragment) != std::string::npos)
            return i;
    return -1;
}

TEST(CaptureAndSendScreen, PostsTheCameraPictureAsTheFormTheServerExpects) {
    TestHttpServer server;
    server.setResponse("POST", kTarget,
                       CannedResponse(200, R"({"status":"ok"})", "application/json"));
    CaptureScreen screen(server.baseUrl());
    ASSERT_NE(screen.capture, nullptr);
    ASSERT_TRUE(screen.stepUntil([&] { return screen.hasPicture(); }));
    EXPECT_EQ(screen.capture->nodeTex->name(), "BackgroundPlane");

    LogCapture log;
    // Read with no step before sendCapture, so the form must carry exactly this frame number.
    const std::int64_t frame = screen.world().time().frameCount();
    screen.capture->sendCapture();
    ASSERT_TRUE(screen.stepUntil([&] { return log.contains("Finished Uploading Screenshot"); }))
        << log.text();
    // substr(1) drops the target's leading slash, as the base URL brings its own.
    EXPECT_EQ(screen.capture->screenShotURL, server.baseUrl() + std::string(kTarget).substr(1));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kTarget);
    EXPECT_NE(request.header("Content-Type").find("multipart/form-data"), std::string::npos);
    ASSERT_EQ(request.parts.size(), 2u);
    const RecordedPart* frameCount = request.part("frameCount");
    const RecordedPart* file = request.part("file");
    ASSERT_TRUE(frameCount && file);
    EXPECT_EQ(frameCount->content, std::to_string(frame));
    EXPECT_TRUE(frameCount->fileName.empty());
    EXPECT_EQ(file->fileName, "screenShot.png");
    EXPECT_EQ(file->contentType, "image/png");

    const std::vector<std::uint8_t> png(file->content.begin(), file->content.end());
    EXPECT_TRUE(screen.codec().decode(png).ok());
    const auto lines = log.lines();
    // Each search starts after the previous hit, which proves the order of the messages. This
    // first text is also contained in the "IMPL_" one, so if only that line were logged, the next
    // search would find nothing. A miss gives -1 and restarts the following search at 0, but the
    // comparisons below still fail on the -1.
    const long first = lineIndex(lines, "sendCapture  \n");
    const long impl = lineIndex(lines, "IMPL_sendCapture  \n", first + 1);
    const long width = lineIndex(lines, "tex.width=64", impl + 1);
    const long height = lineIndex(lines, "tex.height=48", width + 1);
    // The logged size must be that of the PNG the server received, which ties the message to the
    // bytes really sent.
    const long bytes = lineIndex(lines, std::to_string(png.size()), height + 1);
    const long done = lineIndex(lines, "Finished Uploading Screenshot", bytes + 1);
    EXPECT_TRUE(first >= 0 && impl > first && width > impl && height > width && bytes > height &&
                done > bytes)
        << log.text();
    EXPECT_EQ(log.count(log::Level::Error), 0u) << log.text();
}

TEST(CaptureAndSendScreen, KorvelServerStoresThePicturePixelForPixel) {
    TempDir dir;
    std::filesystem::create_directories(dir / "content");
    ServerProcess server(dir / "content", dir / "korvel.db");
    CaptureScreen screen(server.baseUrl());
    ASSERT_TRUE(screen.stepUntil([&] { return screen.hasPicture(); }));

    LogCapture log;
    const std::int64_t frame = screen.world().time().frameCount();
    // The upload encodes the picture when it is asked for, before the next frame replaces it.
    const auto texture = screen.picture();
    // A copy of the pixels, since the frames stepped while waiting may write a new picture into
    // the same texture.
    const std::vector<std::uint8_t> shown(texture->rawData().begin(), texture->rawData().end());
    screen.capture->sendCapture();
    ASSERT_TRUE(screen.stepUntil([&] { return log.contains("Finished Uploading Screenshot"); }))
        << log.text();

    DatabaseProbe db(dir / "korvel.db");
    // The row is joined into one text, so a single comparison covers all the fields and also the
    // number of rows; for frame 7 it would be "u1/web 7 64x48".
    EXPECT_EQ(db.texts("SELECT udid || '/' || interface || ' ' || frame_count || ' ' || width || "
                       "'x' || height FROM screenshots"),
              std::vector<std::string>{"u1/web " + std::to_string(frame) + " 64x48"});
    // The PNG is fetched as hex because the probe returns texts, and binary data can contain zero
    // bytes.
    const auto stored = fromHex(db.texts("SELECT hex(png) FROM screenshots").at(0));
    const DecodedImage decoded = screen.codec().decode(stored);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 48);
    // PNG is lossless, so the pixels can be compared exactly, without a tolerance.
    EXPECT_TRUE(decoded.rgba == shown) << "the stored picture differs from the one shown";

    // A second press is a second upload.
    log.clear();
    screen.capture->sendCapture();
    // The log was cleared before this press; otherwise the message of the first upload would end
    // the wait at once.
    ASSERT_TRUE(screen.stepUntil([&] { return log.contains("Finished Uploading Screenshot"); }));
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM screenshots"), 2);
}

TEST(CaptureAndSendScreen, TheButtonAndF9BothSend) {
    TestHttpServer server;
    server.setResponse("POST", kTarget, CannedResponse(200, R"({"status":"ok"})"));
    CaptureScreen screen(server.baseUrl());
    ASSERT_TRUE(screen.stepUntil([&] { return screen.hasPicture(); }));
    Node* buttonNode = screen.world().sceneRoot().findInDescendants("sendCaptureButton");
    ASSERT_NE(buttonNode, nullptr);
    EXPECT_TRUE(buttonNode->activeInHierarchy());
    // Calls the click handlers directly, without pointer input. Waiting for this request before
    // pressing F9 lets the second count be credited to the key alone.
    buttonNode->getComponent<Button>()->onClick.invoke();
    ASSERT_TRUE(screen.stepUntil([&] { return server.requests().size() == 1; }));
    // The key is held for exactly one frame and then released, so the steps that follow don't see
    // it as still pressed.
    screen.world().input().setKey(KeyCode::F9, true);
    screen.step();
    screen.world().input().setKey(KeyCode::F9, false);
    ASSERT_TRUE(screen.stepUntil([&] { return server.requests().size() == 2; }));
    for (const auto& request : server.requests())
        EXPECT_EQ(request.target, kTarget);
}

TEST(CaptureAndSendScreen, AFailedUploadLogsTheTransferErrorAndChangesNothing) {
    struct Case {
        const char* name;
        bool refused;
        const char* error;
    };
    for (const Case& c :
         {Case{"server error", false, "500"}, Case{"refused connection", true, ""}}) {
        SCOPED_TRACE(c.name);
        auto server = std::make_unique<TestHttpServer>();
        server->setResponse("POST", kTarget, CannedResponse(500, "boom"));
        // The address is copied before the server may be destroyed. With the server gone nothing
        // listens on its port, which gives the refused connection.
        const std::string base = server->baseUrl();
        if (c.refused)
            server.reset();
        CaptureScreen screen(base);
        ASSERT_TRUE(screen.stepUntil([&] { return screen.hasPicture(); }));
        LogCapture log;
        screen.capture->sendCapture();
        ASSERT_TRUE(screen.stepUntil([&] { return log.count(log::Level::Error) > 0; }))
            << log.text();
        EXPECT_TRUE(log.contains(log::Level::Error, c.error)) << log.text();
        // A few more frames give a late success message or a change of state the chance to show up
        // before the checks.
        for (int i = 0; i < 5; ++i)
            screen.step();
        EXPECT_FALSE(log.contains("Finished Uploading Screenshot"));
        EXPECT_EQ(screen.capture->UDID_User, "u1");
        EXPECT_EQ(screen.capture->INTERFACE, "web");
        EXPECT_TRUE(screen.hasPicture());
        // The refused case has no server left to ask. In the other one, a count of 1 shows that a
        // 500 answer is not retried.
        if (server) {
            EXPECT_EQ(server->requestCount(), 1u);
        }
    }
}

// Without the plane or before its first picture nothing is sent, and nothing breaks.
TEST(CaptureAndSendScreen, NoPictureToSendIsAnErrorAndNoRequest) {
    TestHttpServer server;
    server.setResponse("POST", kTarget, CannedResponse(200, "{}"));
    CaptureScreen screen(server.baseUrl());
    LogCapture log;
    // No frame has been stepped yet, so start() is called by hand before the first attempt.
    screen.capture->start();
    screen.capture->sendCapture();  // before any frame: the plane shows no picture yet
    EXPECT_TRUE(log.contains(log::Level::Error, "no camera picture")) << log.text();
    // The second attempt has no plane at all, where the first had a plane without a picture.
    screen.capture->nodeTex = {};
    screen.capture->sendCapture();
    for (int i = 0; i < 3; ++i)
        screen.step();
    // One error for each of the two attempts; the steps before this would have let a wrongly
    // queued upload reach the server.
    EXPECT_EQ(log.count(log::Level::Error), 2u) << log.text();
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace korvel::testing
