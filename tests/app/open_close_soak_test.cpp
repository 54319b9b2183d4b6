#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "app/app_services.h"
#include "app/ar_camera_feed.h"
#include "app/command_line.h"
#include "app/scene_builder.h"
#include "app/temp_folder.h"
#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "platform/curl/curl_http_client.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"
#include "platform/gl/gl_ui_pass.h"
#include "platform/image_codec.h"
#include "platform/simulated/ar_script.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "scripting/script_runner.h"
#include "support/test_http_server.h"
#include "widgets/korvel_widget.h"

namespace korvel::testing {
namespace {

std::string description(const std::string& base) {
    return R"({"type":"marker","id":"m-1","channel":"affiche","target_width":400,
"target_height":200,"target_url":")" +
           base + R"(poster.png","target_thumb_url":"","target_low_lod_url":")" + base +
           R"(poster.png","data":{"nb_layouts":1,"layouts":[{"id":0,"infos":{"inclinaison":"0",
"elevation":"0","positionX_percent":"10","positionY_percent":"10","rotation":"0",
"width_percent":"50","height_percent":"50"},"content":{"id":"img-1","GUID":"g",
"type":{"format":"Image"},"file":{"source":")" +
           base + R"(picture.png","thumbnail":")" + base + R"(picture.png","low_lod":")" + base +
           R"(picture.png"}}}]}})";
}

// The AR screen as korvel runs it, drawn headless, with a marker opened and closed ten times
// over a thousand frames at least: what the renderer holds comes back to where it was. Each
// close waits until the marker's content has arrived and shows.
TEST(OpenCloseSoak, ThousandFramesOfMarkersLeaveNoGlObjectOrErrorBehind) {
    TempFolder folder("korvel-soak");
    TestHttpServer server;
    AppOptions options;
    options.headless = true;
    // Small: the simulated camera renders its picture in software, in as many rows as the screen.
    options.width = 64;
    options.height = 48;
    options.fixedStep = 1.0 / 30.0;
    options.dataDir = folder.path() / "data";
    options.cacheDir = folder.path() / "cache";
    options.configDir = folder.path() / "config";
    options.contactsDir = folder.path() / "contacts";
    // The terms of use count as accepted: the soak is about the markers.
    std::filesystem::create_directories(*options.configDir);
    writeFileAtomic(*options.configDir / "settings.json", std::string(R"({"firstTime":1})"));

    EglHeadlessContext context;
    GlOffscreenSurface surface(options.width, options.height);
    World world;
    world.screen().setSize(options.width, options.height);
    AppServices services(world, options, server.baseUrl());
    auto texture = std::make_shared<Texture2D>(8, 8);
    texture->fill(Color::green());
    const auto png = services.imageCodec().encodePng(*texture);
    const std::string pngBody(png.begin(), png.end());
    server.setResponse("GET", "/picture.png", CannedResponse(200, pngBody, "image/png"));
    server.setResponse("GET", "/poster.png", CannedResponse(200, pngBody, "image/png"));
    server.setResponse("GET",
                       "/index.php?/WSC/get_content/t-1/" + options.appName + "/" +
                           world.service<Device>()->deviceUniqueIdentifier() + "/",
                       CannedResponse(200, description(server.baseUrl()), "application/json"));

    auto font = std::make_shared<FreeTypeFont>();
    {
        GlRenderer renderer;
        renderer.setFont(font);
        renderer.addOverlayPass(std::make_shared<GlUiPass>(font));
        buildArScene(world, SceneContext{options, services});
        attachCameraFeed(world);
        auto* manager = world.sceneRoot().getComponentInChildren<ContentManager2>(true);
        ASSERT_NE(manager, nullptr);
        auto& runner = world.createNode("ScriptRunner").addComponent<ScriptRunner>();
        auto play = [&](const std::string& script) {
            const ScriptParseResult parsed = parseArScript(script);
            ASSERT_TRUE(parsed.ok()) << parsed.error;
            runner.play(parsed.commands, *services.simulated());
        };

        int frames = 0;
        std::size_t peakLive = 0;
        auto frame = [&] {
            world.step(static_cast<float>(options.fixedStep));
            renderer.render(world, surface.framebuffer(), options.width, options.height);
            peakLive = std::max(peakLive, renderer.textures().counts().live);
            ++frames;
        };
        // The description and pictures come over real HTTP, in real time: once the script has
        // run, each frame waits for a worker's answer, up to a long bound.
        auto stepUntil = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done()) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                if (runner.finished())
                    world.mainThreadQueue().waitForPending(std::chrono::milliseconds(50));
                frame();
            }
            return true;
        };
        // The widgets on show (the scene keeps none while no marker is open).
        auto widgets = [&] { return world.sceneRoot().getComponentsInChildren<KorvelWidget>(); };
        auto picturesShown = [&] {
            const auto shown = widgets();
            return !shown.empty() && std::all_of(shown.begin(), shown.end(), [](KorvelWidget* w) {
                if (!w->imagePlane)
                    return false;
                const auto texture = w->imagePlane->material()->mainTexture();
                return texture && texture != w->noImageTexture;
            });
        };

        std::size_t liveAfterFirstClose = 0;
        for (int cycle = 0; cycle < 10; ++cycle) {
            SCOPED_TRACE(cycle);
            play("0 recognise t-1 Affiche\n0.1 found\n");
            ASSERT_TRUE(stepUntil([&] {
                return runner.finished() && picturesShown() &&
                       services.http().activeTransfers() == 0;
            }));
            frame();  // the picture is drawn, so its texture is on the GPU
            play("0 press cancelButton\n");
            ASSERT_TRUE(stepUntil([&] {
                return runner.finished() && !manager->mIsShowingMarkerData && widgets().empty();
            }));
            // A hundred frames a cycle at least, most of them with nothing open.
            while (frames < 100 * (cycle + 1))
                frame();
            if (cycle == 0)
                liveAfterFirstClose = renderer.textures().counts().live;
        }
        EXPECT_GE(frames, 1000);
        EXPECT_EQ(renderer.glErrors(), 0u);
        // Every cycle fetched its description and pictures.
        EXPECT_GE(server.requests().size(), 10u);
        // Markers came and went; the textures they showed went with them.
        EXPECT_GT(peakLive, liveAfterFirstClose);
        EXPECT_EQ(renderer.textures().counts().live, liveAfterFirstClose);
        EXPECT_EQ(renderer.textures().counts().uploads,
                  renderer.textures().counts().frees + renderer.textures().counts().live);
    }
    std::vector<Node*> top;
    for (const auto& child : world.sceneRoot().children())
        top.push_back(child.get());
    for (Node* node : top)
        world.destroyImmediate(*node);
}

}  // namespace
}  // namespace korvel::testing
