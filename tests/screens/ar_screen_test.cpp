/*
 * Plays short text scripts of recognitions, tracking changes, touches and presses against the
 * assembled AR screen and checks the widgets that appear under its augmentation node. A script
 * feeds the simulated AR platform, the content manager then fetches the marker's JSON over real
 * HTTP from the loopback server, and the layers become child nodes. Since the download runs
 * outside the world's clock, tests wait for the expected child count before they touch or measure
 * anything. The fixture's world, server and services are shared by all helpers and built anew for
 * each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ar/animations_manager.h"
#include "ar/cloud_trackable_event_handler.h"
#include "ar/content_manager2.h"
#include "ar/marker_json.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/mode_ra_auto.h"
#include "scripting/script_runner.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"
#include "widgets/content_widgets.h"
#include "widgets/input_manager_widget.h"
#include "widgets/korvel_widget.h"

namespace korvel::testing {
namespace {

// One layout with a single image layer, half the marker wide and high and placed 10 % in on both
// axes. Opening it gives two children under the augmentation node, the marker's own and the
// image's, which is the count the tests wait for.
const char* kMarker = R"({"type":"marker","id":"m-1","channel":"affiche","target_width":400,
"target_height":200,"target_url":"","target_thumb_url":"","target_low_lod_url":"",
"data":{"nb_layouts":1,"layouts":[{"id":0,"infos":{"inclinaison":"0","elevation":"0",
"positionX_percent":"10","positionY_percent":"10","rotation":"0","width_percent":"50",
"height_percent":"50"},"content":{"id":"img-1","GUID":"g","type":{"format":"Image"},
"file":{"source":"x.png","thumbnail":"x.png","low_lod":"x.png"}}}]}})";

// The AR screen as the app builds it, played by a script against a loopback server.
class ArScreenScript : public ::testing::Test {
  protected:
    // The services are registered before buildModeRaAuto, so that the components it creates can
    // find them from their first step on. The closing step lets the new nodes start before a test
    // looks at them.
    ArScreenScript() : http(w->mainThreadQueue(), codec), content{server.baseUrl()} {
        w->setService<ArPlatform>(&ar);
        w->setService<HttpClient>(&http);
        w->setService<ContentServer>(&content);
        w->setService<Device>(&device);
        folders.persistentDataPath = data.path();
        w->setService<AppFolders>(&folders);
        w->screen().setSize(540, 960);
        screen = buildModeRaAuto(w.world(), "demo");
        runner = &w->createNode("script").addComponent<ScriptRunner>();
        // The path holds the target id that the scripts recognise and the "demo" name given to
        // buildModeRaAuto; changing either of them means changing this address too, or the marker
        // gets no content.
        server.setResponse("GET", "/index.php?/WSC/get_content/t-1/demo/device-42/",
                           CannedResponse(200, kMarker, "application/json"));
        w.step();
    }
    // This only starts the script: the commands run while the test steps the world afterwards. The
    // assertion leaves just this function, so after a parse error the test goes on with nothing
    // playing and fails at its next wait.
    void play(const std::string& text) {
        const ScriptParseResult script = parseArScript(text);
        ASSERT_TRUE(script.ok()) << script.error;
        runner->play(script.commands, ar);
    }
    // The marker itself takes one child and each layer another: 2 for kMarker, 3 for a marker with
    // two layers, 0 once it is closed.
    std::size_t widgets() const { return screen.augmentation->childCount(); }

    // Members are built in the order they are declared. The HTTP client takes the world's queue
    // and the codec, and the content server takes the test server's address, so w, server and
    // codec must stay above http and content.
    TestWorld w{1.0f / 30.0f};
    TestHttpServer server;
    SimulatedArPlatform ar;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    ContentServer content;
    FixedDevice device;
    TempFolder data;
    AppFolders folders;
    ArScreen screen;
    ScriptRunner* runner = nullptr;
};

TEST_F(ArScreenScript, ControlsCarryTheirFieldNamesAndStartHidden) {
    ContentManager2& m = *screen.manager;
    for (const auto* node :
         {m.cancelButton.get(), m.reframeButton.get(), m.backMarkerON.get(), m.backMarkerOFF.get(),
          m.AROptions.get(), m.playPauseAnimFs.get(), m.emailPanel.get(), m.pano_regles.get(),
          m.pano_data.get(), m.pano_error.get(), m.pano_gagne.get()}) {
        // This check is fatal because the next line dereferences the node.
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->activeSelf()) << node->name();
    }
    EXPECT_EQ(m.cancelButton->name(), "cancelButton");
    EXPECT_EQ(m.reframeButton->name(), "reframeButton");
    EXPECT_EQ(m.emailPanel->name(), "emailPanel");
    EXPECT_EQ(m.pano_regles->name(), "pano_regles");
    EXPECT_EQ(m.appName, "demo");
    EXPECT_FALSE(m.fullscreenCamera->node().activeSelf());
}

TEST_F(ArScreenScript, ScriptedMarkerOpensFollowsTrackingAndClosesByTheCancelControl) {
    play(
        "0 recognise t-1 Affiche\n"
        "1 lost\n"
        "2 found\n"
        "3 press cancelButton\n");
    ASSERT_TRUE(w.stepUntilReported([&] { return widgets() == 2; }));
    EXPECT_TRUE(screen.manager->mIsShowingMarkerData);
    ASSERT_TRUE(w.stepUntil([&] { return !screen.manager->isTracking3D; }, 60));
    EXPECT_TRUE(screen.manager->reframeButton->activeSelf());
    ASSERT_TRUE(w.stepUntil([&] { return screen.manager->isTracking3D; }, 60));
    ASSERT_TRUE(w.stepUntil([&] { return runner->finished(); }, 60));
    // Two more steps after the last command let the closing finish before the children are
    // counted.
    w.step(2);
    EXPECT_EQ(widgets(), 0u);
    EXPECT_FALSE(screen.manager->mIsShowingMarkerData);
    EXPECT_TRUE(ar.cloudRecognitionEnabled());
    // Scanning again: the same marker opens a second time.
    play("0 recognise t-1\n");
    ASSERT_TRUE(w.stepUntilReported([&] { return widgets() == 2; }));
    // Closing the first marker uploads its statistics.
    ASSERT_TRUE(w.stepUntilReported([&] {
        for (const RecordedRequest& r : server.requests())
            if (r.method == "POST")
                return true;
        return false;
    }));
    std::size_t contentRequests = 0;
    const RecordedPart* statistics = nullptr;
    // The list is kept in a local because statistics points into one of its elements and is read
    // after the loop; looping over a temporary would leave that pointer dangling.
    const auto requests = server.requests();
    for (const RecordedRequest& r : requests) {
        // The comparison yields a bool, so each matching request adds 1. Two are expected, one for
        // each recognition: the second opening asks the server again.
        contentRequests += r.target.find("/WSC/get_content/t-1/") != std::string::npos;
        if (r.method == "POST" && r.target == "/index.php?WSC/send_json_stats")
            statistics = r.part("json_stats");
    }
    EXPECT_EQ(contentRequests, 2u);
    ASSERT_NE(statistics, nullptr);
    EXPECT_NE(statistics->content.find(R"("marker_ID":"m-1")"), std::string::npos);
    EXPECT_NE(statistics->content.find(R"("markerClosedStatus":"30")"), std::string::npos);
}

TEST_F(ArScreenScript, TheErrorIndicatorSitsAtTheCentreOfItsWidgetWhateverItsDepth) {
    // On a 2:1 marker, layers 50 % wide and 100 % or 400 % high: 0.5 and 2 units deep.
    LayerFields shallow;
    shallow.type = "Action";
    shallow.id = "shallow";
    shallow.posX = 0;
    shallow.width = 50;
    shallow.height = 100;
    LayerFields deep = shallow;
    deep.id = "deep";
    // The first layer covers 0 to 50 % of the width and the second starts at 50 %, so the two lie
    // side by side without overlapping.
    deep.posX = 50;
    deep.height = 400;
    server.setResponse("GET", "/index.php?/WSC/get_content/t-2/demo/device-42/",
                       CannedResponse(200, markerJson({shallow, deep}), "application/json"));
    play("0 recognise t-2\n");
    ASSERT_TRUE(w.stepUntilReported([&] { return widgets() == 3; }));
    w.step(3);
    std::size_t checked = 0;
    for (const auto& child : screen.augmentation->children()) {
        auto* widget = child->getComponent<KorvelWidget>();
        if (!widget || child->getComponent<MarkerContent>())
            continue;
        SCOPED_TRACE(widget->_sizeY);
        // The marker is 1 unit wide and 0.5 deep, so 100 % gives 0.5 and 400 % gives 4 x 0.5 = 2.
        // The children follow the order of the layers in the JSON, which is why the first one
        // checked is the shallow one.
        EXPECT_FLOAT_EQ(widget->_sizeY, checked == 0 ? 0.5f : 2.0f);
        // An action without a link: the indicator shows.
        ASSERT_TRUE(widget->errorOccurFlag->activeInHierarchy());
        const Vector3 flag = widget->errorOccurFlag->transform().position();
        const Vector3 centre = widget->imagePlane->node().transform().position();
        // Over the middle of the widget in the marker plane, a little above its picture.
        const float unit = screen.imageTarget->transform().lossyScale().x;
        EXPECT_NEAR(flag.x, centre.x, 1e-3 * unit);
        EXPECT_NEAR(flag.z, centre.z, 1e-3 * unit);
        EXPECT_GT(flag.y, centre.y);
        EXPECT_LT(flag.y - centre.y, 0.05f * unit);
        ++checked;
    }
    // Without this count the test would also pass if the loop skipped every child.
    EXPECT_EQ(checked, 2u);
}

TEST_F(ArScreenScript, TheOverlayStaysStillUntilTheTrackingSaysWhereTheMarkerIs) {
    // The manager is called directly instead of through a recognise command, so that the marker is
    // created without any tracking news from the simulated platform.
    screen.manager->TargetCreated("t-1");
    w.step(10);
    // No tracking news yet: nothing to glide.
    EXPECT_FALSE(screen.animations->mDoAnimationTo2D);
    EXPECT_LT(screen.augmentation->transform().localPosition().magnitude(), 1e-6f);
}

TEST_F(ArScreenScript, APressOnEmptySpaceHoldsEveryWidgetOnlyUntilItsRelease) {
    play("0 recognise t-1\n");
    ASSERT_TRUE(w.stepUntilReported([&] { return widgets() == 2; }));
    w.step(5);
    // Unlike the loops that look for the layers, this one does not leave out the marker's own
    // child: whichever child carries a KorvelWidget must be in the expected state.
    auto widgetsClickable = [&](bool expected) {
        for (const auto& child : screen.augmentation->children()) {
            if (auto* widget = child->getComponent<KorvelWidget>()) {
                EXPECT_EQ(widget->canClick, expected) << widget->bddid;
            }
        }
    };
    Input& input = w->input();
    // The bottom-left corner of the screen shows neither a widget nor a control.
    input.touchDown(1, {5, 5});
    // The step between touch and release lets the widgets see the press while it is held. Without
    // it, both would reach the same step and the blocked state could not be observed.
    w.step();
    widgetsClickable(false);
    input.touchUp(1, {5, 5});
    w.step();
    widgetsClickable(true);
    // The next tap on empty space behaves the same.
    input.touchDown(1, {5, 5});
    w.step();
    input.touchUp(1, {5, 5});
    w.step();
    widgetsClickable(true);
}

TEST_F(ArScreenScript, OnlyAStillPressIsATapNotADragNorAPinchOverTheWidget) {
    play("0 recognise t-1\n");
    ASSERT_TRUE(w.stepUntilReported([&] { return widgets() == 2; }));
    w.step(5);
    KorvelWidget* image = nullptr;
    for (const auto& child : screen.augmentation->children())
        if (!child->getComponent<MarkerContent>())
            image = child->getComponent<KorvelWidget>();
    ASSERT_NE(image, nullptr);
    // The middle of the image's collider is projected to screen pixels, and the scripts below aim
    // at that point. It is taken after the extra steps, once the overlay has been placed; the
    // casts drop the fraction because the coordinates are written as whole pixels.
    const Vector3 onScreen = screen.manager->arCamera->worldToScreenPoint(
        image->elementCollider->node().transform().position());
    const int x = static_cast<int>(onScreen.x);
    const int y = static_cast<int>(onScreen.y);
    int accepted = 0;
    // The event belongs to the class, so a click accepted by any widget is counted. The
    // subscription is declared after the counter its handler refers to, and is therefore destroyed
    // before it.
    Subscription accepts =
        InputManagerWidget::acceptClickEvt.subscribe([&](Collider*) { ++accepted; });
    struct Case {
        std::string script;
        int taps;
    };
    // The drag runs 80 pixels with the widget at its middle, and the pinch is centred on the
    // widget, so both pass over it and must still count 0. The tap is repeated at the end to show
    // that neither gesture leaves the widget unable to take the next one.
    const Case cases[] = {
        {"0 tap " + std::to_string(x) + " " + std::to_string(y) + "\n", 1},
        {"0 drag " + std::to_string(x - 40) + " " + std::to_string(y) + " " +
             std::to_string(x + 40) + " " + std::to_string(y) + " 0.5\n",
         0},
        {"0 pinch " + std::to_string(x) + " " + std::to_string(y) + " 60 120 0.5\n", 0},
        {"0 tap " + std::to_string(x) + " " + std::to_string(y) + "\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The counter starts from zero for each case, since the subscription lasts for the whole
        // test.
        accepted = 0;
        play(c.script);
        ASSERT_TRUE(w.stepUntil([&] { return runner->finished(); }, 120));
        w.step(5);
        EXPECT_EQ(accepted, c.taps);
        // A tapped picture opens in the viewer; closing it brings the widget back.
        if (Node* close = w->find("closeAll"); close && close->activeInHierarchy())
            close->getComponent<Button>()->onClick.invoke();
    }
}

}  // namespace
}  // namespace korvel::testing
