/*
 * Drives the shell from outside: loads screens by name, presses buttons through short scripts, and
 * checks which scene is active and which nodes are showing. Shell wires a world to a real server
 * process and registers the scenes; its play() runs a script to the end, then lets the world
 * settle before the caller looks. The splash and the information page share the static
 * ContentManager2::baseName, which outlives a world and is therefore cleared between tests. The
 * interpreter test works on plain strings and needs no Shell.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/json/json_file_settings.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "screens/ar_ui_layer.h"
#include "screens/main_selection.h"
#include "screens/mode_credits.h"
#include "screens/mode_ra_auto.h"
#include "screens/mode_ra_demo.h"
#include "screens/permission_screen.h"
#include "screens/splash.h"
#include "scripting/script_runner.h"
#include "server/server_harness.h"
#include "shell/app_name/credit_loader.h"
#include "shell/rich_text_html_interpreter.h"
#include "shell/screen_names.h"
#include "shell/tuto_manager.h"
#include "support/fixed_device.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

using korvel::server::testing::sampleContent;
using korvel::server::testing::ServerProcess;
using korvel::server::testing::TempDir;

// Every screen of the shell registered by name, as the application registers them, on a
// portrait phone against korvel-server with the sample content; settings and folders in a
// fresh temporary folder.
struct Shell {
    // Member initializers have run before this body, so the server process already exists when its
    // address is read. Services are registered as plain pointers to members, before any scene is
    // loaded.
    Shell() {
        folders.persistentDataPath = temp / "data";
        folders.temporaryCachePath = temp / "cache";
        folders.settingsFile = temp / "config" / "settings.json";
        // Built here and not as a plain member because it needs the settings path, which is only
        // known once the folders are filled in.
        settings = std::make_unique<JsonFileSettings>(folders.settingsFile);
        server.baseUrl = process.baseUrl();
        w->setService<ArPlatform>(&ar);
        w->setService<Device>(&device);
        w->setService<Settings>(settings.get());
        w->setService<AppFolders>(&folders);
        w->setService<HttpClient>(&http);
        w->setService<ContentServer>(&server);
        w->screen().setSize(720, 1280);
        auto& scenes = w->sceneManager();
        scenes.registerScene(kPermissionScreen, buildPermissionScreen);
        scenes.registerScene(kSplashScreen,
                             [](World& world) { buildSplash(world, "korvel-demo"); });
        scenes.registerScene(kMainSelectionScreen, buildMainSelection);
        // The mode is built first, because the AR layer is attached to the canvas it returns.
        scenes.registerScene(kModeRaAutoScreen, [](World& world) {
            buildArUiLayer(world, *buildModeRaAuto(world, "korvel").canvas);
        });
        scenes.registerScene(kModeRaDemoScreen,
                             [](World& world) { buildModeRaDemo(world, "korvel"); });
        scenes.registerScene(kModeCreditsScreen, buildModeCredits);
        Node& script = w->createNode("script");
        // A scripted press may load another scene; the runner has to outlive that load for play()
        // to see it finish and for later scripts to run.
        script.surviveSceneLoad = true;
        runner = &script.addComponent<ScriptRunner>();
    }
    // Empties the world while the services still exist. Members are destroyed in reverse order, so
    // settings, folders, HTTP client and content server would otherwise be gone before the nodes
    // that may use them.
    ~Shell() {
        std::vector<Node*> top;
        // The pointers are copied first, so the destroying loop does not walk a child list that
        // changes under it.
        for (const auto& child : w->sceneRoot().children())
            top.push_back(child.get());
        for (Node* node : top)
            w->destroyImmediate(*node);
        ContentManager2::baseName.clear();
    }
    // A failed ASSERT here returns from play() only; the calling test carries on with its own
    // checks.
    void play(const std::string& text) {
        const ScriptParseResult script = parseArScript(text);
        ASSERT_TRUE(script.ok()) << script.error;
        runner->play(script.commands, ar);
        ASSERT_TRUE(w.stepUntil([&] { return runner->finished(); }, 3000));
        w.stepFor(0.5);
    }
    // False covers a node that does not exist as well as one that is inactive itself or lies under
    // an inactive parent.
    bool shown(const char* name) {
        Node* node = w->find(name);
        return node && node->activeInHierarchy();
    }
    const std::string& active() { return w->sceneManager().activeSceneName(); }

    TempDir temp;
    TempDir state;
    // Declared after state, whose folder holds its database, so the process is destroyed before
    // that folder.
    ServerProcess process{sampleContent(), state / "db.sqlite"};
    TestWorld w{1.0f / 30.0f};
    SimulatedArPlatform ar;
    FixedDevice device;
    AppFolders folders;
    std::unique_ptr<JsonFileSettings> settings;
    PngJpegImageCodec codec;
    // Uses the world's queue and the codec, so both must be declared above it.
    CurlHttpClient http{w->mainThreadQueue(), codec};
    ContentServer server;
    // Owned by the script node, so it is not valid once the destructor has emptied the world.
    ScriptRunner* runner = nullptr;
};

TEST(ShellScreens, AFirstLaunchGoesFromThePermissionScreenThroughTheSplashToTheMenu) {
    Shell s;
    s.w->sceneManager().loadScene(kPermissionScreen);
    s.w.step(3);
    EXPECT_EQ(s.active(), kPermissionScreen);
    EXPECT_TRUE(s.shown("LoadScene"));
    // Already written before the button is pressed: reaching the screen is enough to set it.
    EXPECT_EQ(s.settings->getInt("PermissionsDone"), 1);
    s.play("0.2 press LoadScene\n");
    EXPECT_EQ(s.active(), kSplashScreen);
    EXPECT_FALSE(s.shown("panel")) << "the network is there";
    EXPECT_EQ(ContentManager2::baseName, "korvel-demo");
    // No press is needed here; the splash moves on to the menu by itself.
    s.w.stepFor(2.0);
    EXPECT_EQ(s.active(), kMainSelectionScreen);
    for (const char* name : {"launchAR_AUTO", "launchAR_DEMO", "launchCredit", "showTuto"})
        EXPECT_TRUE(s.shown(name)) << name;
    EXPECT_FALSE(s.shown("Tuto"));
}

TEST(ShellScreens, TheMenuOpensTheTutorialOnItsFirstPageAndItsButtonsWork) {
    Shell s;
    s.w->sceneManager().loadScene(kMainSelectionScreen);
    s.w.step(2);
    s.play("0.1 press showTuto\n");
    ASSERT_TRUE(s.shown("Tuto"));
    EXPECT_TRUE(s.shown("demo1"));
    EXPECT_FALSE(s.shown("demo2"));
    EXPECT_FALSE(s.shown("demo3"));
    s.play("0.1 press gotoDemo2\n0.2 press gotoDemo3\n");
    EXPECT_TRUE(s.shown("demo3"));
    EXPECT_FALSE(s.shown("demo1"));
    auto* tuto = s.w->find("Tuto")->getComponent<TutoManager>();
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the address begins with https.
    EXPECT_EQ(tuto->url.rfind("https://", 0), 0u);
    s.play("0.1 press backToMenu\n");
    EXPECT_EQ(s.active(), kMainSelectionScreen);
    EXPECT_FALSE(s.shown("Tuto"));
}

TEST(ShellScreens, TheInformationPageShowsTheRecordWithTheSplashsName) {
    Shell s;
    // The splash is skipped in this test, so the name it would have left behind is set by hand
    // before the page loads.
    ContentManager2::baseName = "korvel-demo";
    s.w->sceneManager().loadScene(kMainSelectionScreen);
    s.w.step(2);
    s.play("0.1 press launchCredit\n");
    ASSERT_EQ(s.active(), kModeCreditsScreen);
    auto* loader = s.w->find("MODE_Credits")->getComponent<CreditLoader>();
    ASSERT_NE(loader, nullptr);
    // The record comes from another process, so the test waits for the loader itself and not for a
    // fixed number of steps.
    ASSERT_TRUE(s.w.stepUntilReported([&] { return loader->finished(); }));
    EXPECT_EQ(loader->titre->text(), "Korvel Démo");
    EXPECT_NE(loader->etape1->text().find("<color=#E4572E>"), std::string::npos);
    EXPECT_NE(loader->channelLogoPortrait->sprite, nullptr);
    const std::string cgu = loader->cgu->text();
    // The anchor tag must be gone from the text, while its address survives as a parsed link.
    EXPECT_EQ(cgu.find("<a "), std::string::npos) << cgu;
    EXPECT_EQ(loader->cgu->parsed().links.size(), 1u) << cgu;
    EXPECT_EQ(loader->cgu->parsed().links[0].id, "https://www.example.org/korvel/confidentialite");
    s.play("0.1 press showCGU\n");
    EXPECT_TRUE(s.shown("CGUPage"));
    s.play("0.1 press hideCGU\n0.3 press launch_MainMenu\n");
    EXPECT_EQ(s.active(), kMainSelectionScreen);
}

TEST(ShellScreens, TheSampleDisclaimerTagsAllBecomeMarkup) {
    RichTextHTMLInterpreter i;
    i.tags = disclaimerTags();
    const std::string html =
        "<p><strong>Conditions</strong><br>Lisez <em>bien</em> notre <a "
        "href=\"https://www.example.org/korvel\">site</a>.</p><p>Fin<br/></p>";
    // Opening paragraph tags vanish, and each closing one becomes a line break, as does each br in
    // either spelling. The end therefore carries two breaks, one from the br after "Fin" and one
    // from the paragraph's close.
    EXPECT_EQ(i.Interpret(html),
              "<b>Conditions</b>\nLisez <i>bien</i> notre <color=#5AB4FF><link=\"https://"
              "www.example.org/korvel\">site</link></color>.\nFin\n\n");
}

TEST(ShellScreens, TheDemonstrationModeShowsTheAllLayerPosterToTheController) {
    Shell s;
    s.w->sceneManager().loadScene(kModeRaDemoScreen);
    s.w.step(2);
    ASSERT_EQ(s.active(), kModeRaDemoScreen);
    ContentManager2* manager = s.w->sceneRoot().getComponentInChildren<ContentManager2>();
    ASSERT_NE(manager, nullptr);
    // No script is played: the mode has to bring the poster to the controller on its own.
    ASSERT_TRUE(s.w.stepUntil([&] { return manager->currentMarker == "demo-complet"; }, 200));
    EXPECT_TRUE(manager->mIsShowingMarkerData);
}

}  // namespace
}  // namespace korvel::testing
