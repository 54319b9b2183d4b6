/*
 * Places 3D-model widgets against a scripted HTTP peer or a real server process and follows them
 * from download through disk cache and import to the model shown on the marker. A test sets the
 * peer's answers, places a widget, lets the scene settle and then compares the widget's state, the
 * files under the cache folder, the number of requests and the reported events. The cache keeps a
 * folder named after the layer's GUID, holding the model and a .url file with the address it came
 * from. Answers held back by the peer freeze a download halfway, which makes taps, sharing and
 * destruction during loading repeatable.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ar/resize_bounding_box.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/text_mesh.h"
#include "screens/model_scene.h"
#include "widgets/click3d.h"
#include "widgets/dissolve_manager.h"
#include "widgets/menu3d.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;
namespace server = korvel::server::testing;

// The comparisons are strict and a NaN difference is never below the tolerance, so a NaN component
// makes the result false.
bool nearly(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
    return std::abs(a.x - b.x) < tolerance && std::abs(a.y - b.y) < tolerance &&
           std::abs(a.z - b.z) < tolerance;
}

// Nothing at all under the cache folder.
bool cacheEmpty(const ModelScene& scene) {
    // is_empty throws when the path does not exist, so the cache folder itself has to be present
    // when this is called.
    return fs::is_empty(scene.cache());
}

TEST(Click3D, ProgressTextKeepsTwoDigitsAtLeast) {
    // Progress is a fraction: 0.05 becomes 5 and is padded to 05, while 1.0 keeps its three
    // digits. NaN, which a division of zero by zero yields, has to read as no progress.
    const std::pair<float, const char*> cases[] = {
        {0.0f, " 00 %"}, {0.05f, " 05 %"}, {0.5f, " 50 %"}, {1.0f, " 100 %"}, {NAN, " 00 %"}};
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(downloadPercentText(progress), text) << progress;
}

TEST(Click3D, LayoutFollowsTheLayerSize) {
    struct Case {
        float sizeX, sizeY;
        Vector3 scale;
    };
    ModelScene scene;
    // Width goes to x, height to z, and y takes the larger of the two. A 1 by 2 layer thus scales
    // to (1, 2, 2), has a container ratio of 0.5 and sits at (-0.5, 0, 1).
    for (const Case& c : {Case{1, 2, {1, 2, 2}}, Case{2, 1, {2, 2, 1}}}) {
        Click3D& widget = scene.place3D("size", "", false, c.sizeX, c.sizeY);
        EXPECT_TRUE(nearly(widget.widgetContainer->transform().localScale(), c.scale));
        EXPECT_NEAR(widget.container->transform().localScale().z, c.sizeX / c.sizeY, 1e-6);
        EXPECT_TRUE(nearly(widget.widgetContainer->transform().localPosition(),
                           {-c.sizeX * 0.5f, 0, c.sizeY * 0.5f}));
        // The full elevation, where other widgets use half of it.
        EXPECT_TRUE(nearly(widget.transform().localPosition(), {0.1f, 0.3f, -0.2f}));
    }
}

TEST(Click3D, AutoplayReportsTheStartBeforeAnyRequest) {
    ModelScene scene;
    // The answer waits (bounded) before its first byte, so that the text can only show the start.
    std::promise<void> answer;
    // A shared_future can be copied into the handler, which a plain future cannot.
    std::shared_future<void> answered = answer.get_future().share();
    scene.peer.setHandler("GET", "/m.fbx", [answered](const RecordedRequest&) {
        answered.wait_for(std::chrono::seconds(10));
        return CannedResponse(200, "x");
    });
    scene.w->screen().setSize(1080, 1920);
    std::vector<std::size_t> requestsAtEvents;
    // Samples the request count at the moment of each event. Two zeros therefore show that both
    // events came before the download reached the peer, which a check after placing could not
    // tell.
    Subscription reported = KorvelWidget::addEventOnContentEvt.subscribe(
        [&](const std::string&, int) { requestsAtEvents.push_back(scene.peer.requestCount()); });
    Click3D& widget = scene.place3D("auto", scene.peer.url("m.fbx"));
    ASSERT_EQ(scene.contentEvents.size(), 2u);
    EXPECT_EQ(scene.contentEvents[0].second, 1);
    EXPECT_EQ(scene.contentEvents[1].second, 21);
    EXPECT_EQ(requestsAtEvents, (std::vector<std::size_t>{0, 0}));
    // This start text has neither the leading space nor the second digit of downloadPercentText,
    // so it cannot be confused with a progress report of zero.
    EXPECT_EQ(widget.text3d->text, "0 %");
    answer.set_value();
    EXPECT_TRUE(widget.text3d->node().activeSelf());
    EXPECT_FALSE(widget.container->activeSelf());
    EXPECT_TRUE(scene.settle(widget));
}

TEST(Click3D, ProgressShowsWhileASlowPeerSends) {
    ModelScene scene;
    CannedResponse slow(200, std::string(1000, 'x'), "application/octet-stream");
    // The peer stops after 50 of 1000 bytes, which is 0.05 of the body, so the text must rest at
    // 05 % until the rest is released.
    slow.holdAfterBytes = 50;
    scene.peer.setResponse("GET", "/slow.fbx", slow);
    Click3D& widget = scene.place3D("slow", scene.peer.url("slow.fbx"));
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.text3d->text == " 05 %"; }));
    scene.peer.releaseHeld();
    ASSERT_TRUE(scene.settle(widget));
    EXPECT_EQ(widget.text3d->text, " 100 %");
}

// The sample model from korvel-server, all the way to the model on the marker.
TEST(Click3D, TheSampleModelIsDownloadedFittedRevealedAndOpened) {
    // Runs a real server on the sample content with its database in a temporary folder, so this
    // test covers the actual HTTP path instead of canned answers.
    server::ServerProcess process(server::sampleContent(), server::TempDir() / "korvel.db");
    ModelScene scene;
    int fullscreenRequests = 0;
    Node* shownSlot = nullptr;
    Subscription shown = Click3D::showObjFullscreenRequestEvt.subscribe([&](Node* slot, Node*) {
        ++fullscreenRequests;
        shownSlot = slot;
    });
    Click3D& widget = scene.place3D("totem", process.url("media/models/totem.fbx"));
    ASSERT_TRUE(scene.settle(widget));
    ASSERT_TRUE(scene.w.log().contains(log::Level::Info, "PATH is new "));
    EXPECT_TRUE(scene.w.log().contains(log::Level::Info, "Load of test.zip complete"));

    const fs::path file = scene.cache() / "totem" / "totem.fbx";
    // The cached bytes must equal the sample exactly, and the .url file beside them records the
    // address that a later placement compares with its own.
    EXPECT_EQ(server::readFile(file), ModelScene::sampleModelBytes());
    EXPECT_EQ(server::readFile(scene.cache() / "totem" / "totem.url"),
              process.url("media/models/totem.fbx"));
    EXPECT_TRUE(widget.hasBeenDownloaded);
    EXPECT_EQ(scene.loadsReported, 1);

    // Fitted in the slot: the face half turned at a tenth, the tilt on the model.
    ASSERT_GT(widget.faceContainer->childCount(), 0u);
    const Transform& face = widget.face->transform();
    EXPECT_EQ(face.parent(), &widget.widgetContainer->transform());
    EXPECT_TRUE(nearly(face.localScale(), {0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(nearly(face.localEulerAngles(), {0, 180, 0}, 1e-3f));
    EXPECT_TRUE(
        nearly(widget.faceContainer->child(0).transform().localEulerAngles(), {30, 45, 0}, 1e-3f));
    // The widget's tap collider has to be the one on the face container, since the tap further
    // down passes it to TriggerWidgetAction.
    EXPECT_EQ(widget.elementCollider.get(), widget.faceContainer->getComponent<BoxCollider>());
    ASSERT_NE(widget.elementCollider.get(), nullptr);
    ASSERT_TRUE(widget.fullScreenObject);
    // The object for the fullscreen view is prepared in advance but stays inactive and outside the
    // widget's node tree.
    EXPECT_FALSE(widget.fullScreenObject->activeSelf());
    EXPECT_EQ(widget.fullScreenObject->parent(), nullptr);

    // The reveal runs, then each material has its own shader back.
    DissolveManager& dissolve = *widget.dissolveEffectMng;
    EXPECT_FALSE(dissolve.root3DMaterials.empty());
    // The reveal takes a number of steps, so the shaders are compared after the dissolve flag has
    // dropped. Before that the materials may still carry the effect.
    ASSERT_TRUE(scene.w.stepUntil([&] { return !dissolve.dissolve; }));
    EXPECT_EQ(dissolve.dissolveAmount, 0.0f);
    for (const auto& material : dissolve.root3DMaterials)
        EXPECT_EQ(material->shader(), Shader::builtIn("Standard"));

    // Clears the events of the loading phase so that the two below belong to the tap. That tap
    // opens the fullscreen view and must not count as another load.
    scene.contentEvents.clear();
    widget.TriggerWidgetAction(widget.elementCollider.get());
    EXPECT_EQ(fullscreenRequests, 1);
    EXPECT_EQ(shownSlot, widget.faceContainer.get());
    ASSERT_EQ(scene.contentEvents.size(), 2u);
    EXPECT_EQ(scene.contentEvents[0].second, 3);
    EXPECT_EQ(scene.contentEvents[1].second, 20);
    EXPECT_EQ(scene.loadsReported, 1);
}

TEST(Click3D, ACachedModelIsImportedWithoutARequest) {
    ModelScene scene;
    scene.peer.setResponse(
        "GET", "/totem.fbx",
        CannedResponse(200, ModelScene::sampleModelBytes(), "application/octet-stream"));
    const std::string url = scene.peer.url("totem.fbx");
    Click3D& first = scene.place3D("g-1", url);
    ASSERT_TRUE(scene.settle(first));
    ASSERT_EQ(scene.loadsReported, 1);
    EXPECT_EQ(scene.peer.requestCount(), 1u);

    // The log still holds the first placement's lines, and without clearing it the check that
    // "PATH is new" is absent would fail.
    scene.w.log().clear();
    Click3D& second = scene.place3D("g-1", url);
    ASSERT_TRUE(scene.settle(second));
    EXPECT_TRUE(scene.w.log().contains(log::Level::Info, "PATH DETECTED "));
    EXPECT_FALSE(scene.w.log().contains(log::Level::Info, "PATH is new "));
    EXPECT_EQ(scene.peer.requestCount(), 1u);
    // A model taken from the cache reports its load just like a downloaded one, so the count rises
    // although the peer saw no second request.
    EXPECT_EQ(scene.loadsReported, 2);
}

// What an earlier run may have left in a layer's folder: only a complete model recorded with
// the same address is used, anything else is downloaded again.
TEST(Click3D, OnlyACompleteModelOfTheSameAddressCountsAsCached) {
    struct Case {
        const char* name;
        bool model, url, torn;
        const char* recorded;
    };
    // None of these leftovers may be used. The third has both files but records a different
    // address, and the fourth has a model with no record of where it came from.
    const Case cases[] = {{"empty folder", false, false, false, ""},
                          {"torn download", false, false, true, ""},
                          {"another address", true, true, false, "http://elsewhere/m.fbx"},
                          {"no address", true, false, false, ""}};
    ModelScene scene;
    scene.peer.setResponse(
        "GET", "/totem.fbx",
        CannedResponse(200, ModelScene::sampleModelBytes(), "application/octet-stream"));
    const std::string url = scene.peer.url("totem.fbx");
    std::size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = scene.cache() / "left";
        // The case before leaves a complete download of the same address here, which would count
        // as cached, so the folder is rebuilt from nothing.
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.model)
            server::writeFile(folder / "left.fbx", "not this one");
        if (c.url)
            server::writeFile(folder / "left.url", c.recorded);
        if (c.torn)
            server::writeFile(folder / ".left.fbx", "half");
        Click3D& widget = scene.place3D("left", url);
        ASSERT_TRUE(scene.settle(widget));
        // The expected total grows by one per case, from 1 to 4, so both a skipped download and a
        // doubled one are caught.
        EXPECT_EQ(scene.peer.requestCount(), ++requests);
        EXPECT_EQ(server::readFile(folder / "left.fbx"), ModelScene::sampleModelBytes());
        EXPECT_EQ(server::readFile(folder / "left.url"), url);
        // The dot-prefixed file is the partial download; once the load has settled it must be gone
        // and the final name must hold the full model.
        EXPECT_FALSE(fs::exists(folder / ".left.fbx"));
    }
}

// A GUID names a folder inside the cache or nothing: the refused ones send no request and
// touch nothing beside the cache.
TEST(Click3D, AGuidThatWouldLeaveTheCacheIsRefused) {
    ModelScene scene;
    scene.peer.setResponse("GET", "/m.fbx", CannedResponse(200, "x"));
    const fs::path sentinel = scene.temp / "sentinel";
    server::writeFile(sentinel, "keep");
    // The explicit length of 3 keeps the embedded null in the string. Without it the text would
    // end at "a", which is a usable folder name.
    const std::string guids[] = {"..", "../x", "a/b", "/abs", "", std::string("a\0b", 3), "."};
    for (const std::string& guid : guids) {
        SCOPED_TRACE(guid);
        scene.w.log().clear();
        Click3D& widget = scene.place3D(guid, scene.peer.url("m.fbx"));
        ASSERT_TRUE(scene.settle(widget));
        EXPECT_TRUE(widget.errorOccurFlag->activeSelf());
        EXPECT_FALSE(widget.collider3D->enabled());
        EXPECT_TRUE(scene.w.log().contains(log::Level::Warning, "cannot name a cache folder"));
    }
    // Checked after the loop, so the zero covers all the names together.
    EXPECT_EQ(scene.peer.requestCount(), 0u);
    EXPECT_EQ(server::readFile(sentinel), "keep");
    EXPECT_TRUE(cacheEmpty(scene));
}

// A link in a layer's place is replaced by a folder of the cache; what it pointed to stays.
TEST(Click3D, ALinkInTheGuidsPlaceIsNotFollowed) {
    ModelScene scene;
    scene.peer.setResponse("GET", "/m.fbx", CannedResponse(404, "no"));
    const fs::path outside = scene.temp / "outside";
    fs::create_directories(outside);
    // The linked folder looks like a complete cache entry for this very address. Following the
    // link would therefore be a cache hit with no request, which is what the request count below
    // rules out.
    server::writeFile(outside / "linked.fbx", "keep");
    server::writeFile(outside / "linked.url", scene.peer.url("m.fbx"));
    fs::create_directory_symlink(outside, scene.cache() / "linked");
    Click3D& widget = scene.place3D("linked", scene.peer.url("m.fbx"));
    ASSERT_TRUE(scene.settle(widget));
    EXPECT_EQ(scene.peer.requestCount(), 1u);
    EXPECT_EQ(server::readFile(outside / "linked.fbx"), "keep");
    // symlink_status looks at the link itself, so a link that is left behind is noticed even if
    // its target has gone. After the 404 neither a link nor a folder may remain.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scene.cache() / "linked")));
}

TEST(Click3D, AFailedDownloadLeavesNothing) {
    HttpLimits limits;
    // The limits are matched to the answers below: the 10000-byte body exceeds 4096 bytes, and the
    // body that stalls after 10 of its 2000 bytes runs into the 1.5 s timeout.
    limits.maxBytes = 4096;
    limits.totalTimeoutMs = 1500;
    ModelScene scene(limits);
    scene.peer.setResponse("GET", "/404.fbx", CannedResponse(404, "missing"));
    scene.peer.setResponse("GET", "/500.fbx", CannedResponse(500, "broken"));
    scene.peer.setResponse("GET", "/big.fbx", CannedResponse(200, std::string(10000, 'x')));
    CannedResponse stalled(200, std::string(2000, 'x'));
    stalled.holdAfterBytes = 10;
    scene.peer.setResponse("GET", "/stalled.fbx", stalled);
    const std::string urls[] = {scene.peer.url("404.fbx"), scene.peer.url("500.fbx"),
                                scene.peer.url("big.fbx"), scene.peer.url("stalled.fbx"),
                                "http://127.0.0.1:1/refused.fbx"};
    // The cases share one GUID, so a folder left by one failure would show up in the checks of the
    // next.
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        Click3D& widget = scene.place3D("fail", url);
        ASSERT_TRUE(scene.settle(widget));
        EXPECT_TRUE(widget.errorOccurFlag->activeSelf());
        EXPECT_FALSE(widget.collider3D->enabled());
        EXPECT_FALSE(widget.gears->activeSelf());
        EXPECT_FALSE(widget.text3d->node().activeSelf());
        EXPECT_FALSE(fs::exists(scene.cache() / "fail"));
    }
    scene.peer.releaseHeld();
    EXPECT_EQ(scene.loadsReported, 0);
}

TEST(Click3D, AFailedImportClearsTheFolderAndATapTriesAgain) {
    ModelScene scene;
    scene.peer.setResponse("GET", "/bad.fbx", CannedResponse(200, "this is no model at all"));
    Click3D& widget = scene.place3D("bad", scene.peer.url("bad.fbx"));
    ASSERT_TRUE(scene.settle(widget));
    EXPECT_FALSE(fs::exists(scene.cache() / "bad"));
    // The flag records that the download finished, not that the model is usable: it stays true
    // although the import failed and the folder was removed.
    EXPECT_TRUE(widget.hasBeenDownloaded);
    EXPECT_TRUE(widget.container->activeSelf());

    scene.peer.setResponse(
        "GET", "/bad.fbx",
        CannedResponse(200, ModelScene::sampleModelBytes(), "application/octet-stream"));
    // The address now answers with a real model. Since the cached file is gone, the tap has to
    // download again, which makes the second request.
    widget.TriggerAction();
    ASSERT_TRUE(scene.settle(widget));
    EXPECT_EQ(scene.peer.requestCount(), 2u);
    EXPECT_EQ(scene.loadsReported, 1);
    EXPECT_TRUE(fs::exists(scene.cache() / "bad" / "bad.fbx"));
}

TEST(Click3D, TapsDuringADownloadAreIgnored) {
    ModelScene scene;
    CannedResponse held(200, ModelScene::sampleModelBytes(), "application/octet-stream");
    held.hold = true;
    scene.peer.setResponse("GET", "/m.fbx", held);
    Click3D& widget = scene.place3D("busy", scene.peer.url("m.fbx"));
    // Waits until the request has arrived at the peer, so the taps below fall in the middle of the
    // download and not before it.
    ASSERT_TRUE(scene.peer.waitForHeld(1));
    widget.TriggerAction();
    widget.TriggerAction();
    scene.w.step();
    EXPECT_FALSE(widget.canClick);
    scene.peer.releaseHeld();
    ASSERT_TRUE(scene.settle(widget));
    EXPECT_EQ(scene.peer.requestCount(), 1u);
    // A single start event shows that the two taps were dropped, not queued to run after the
    // download.
    EXPECT_EQ(scene.events(1), 1);
}

TEST(Click3D, TwoWidgetsOfOneGuidShareOneDownload) {
    ModelScene scene;
    CannedResponse held(200, ModelScene::sampleModelBytes(), "application/octet-stream");
    held.hold = true;
    scene.peer.setResponse("GET", "/m.fbx", held);
    Click3D& first = scene.place3D("twice", scene.peer.url("m.fbx"));
    Click3D& second = scene.place3D("twice", scene.peer.url("m.fbx"));
    ASSERT_TRUE(scene.peer.waitForHeld(1));
    // Gives the second widget several steps, while the first download is held, in which a request
    // of its own would go out.
    scene.w.step(5);
    scene.peer.releaseHeld();
    ASSERT_TRUE(scene.settle(first));
    ASSERT_TRUE(scene.settle(second));
    EXPECT_EQ(scene.peer.requestCount(), 1u);
    // Both widgets report a load even though a single request served them.
    EXPECT_EQ(scene.loadsReported, 2);
    EXPECT_EQ(server::readFile(scene.cache() / "twice" / "twice.fbx"),
              ModelScene::sampleModelBytes());
}

// Destroys one widget during its download and another during its import. In both phases the folder
// must go, and no result may reach the fitting request or the load report afterwards.
TEST(Click3D, DestroyedWhileLoadingLeavesNoFolderAndNoCallback) {
    ModelScene scene;
    CannedResponse held(200, ModelScene::sampleModelBytes(), "application/octet-stream");
    held.hold = true;
    scene.peer.setResponse("GET", "/held.fbx", held);
    scene.peer.setResponse(
        "GET", "/m.fbx",
        CannedResponse(200, ModelScene::sampleModelBytes(), "application/octet-stream"));
    int fits = 0;
    Subscription fit = Click3D::update3DWithBoundingBoxRequest.subscribe(
        [&](Node*, Node*, Node*, auto) { ++fits; });

    Click3D& downloading = scene.place3D("down", scene.peer.url("held.fbx"));
    ASSERT_TRUE(scene.peer.waitForHeld(1));
    scene.w.step();
    // The folder has to exist at this point, otherwise its absence after the destruction would
    // prove nothing.
    ASSERT_TRUE(fs::exists(scene.cache() / "down"));
    scene.w->destroy(downloading.node());
    scene.w.step();
    EXPECT_FALSE(fs::exists(scene.cache() / "down"));

    Click3D& importing = scene.place3D("imp", scene.peer.url("m.fbx"));
    // Active gears are taken as the sign that the widget has gone past the download into the
    // import.
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return importing.gears->activeSelf(); }));
    scene.w->destroy(importing.node());
    scene.w.step();
    EXPECT_FALSE(fs::exists(scene.cache() / "imp"));
    // Lets the held answer through when its widget no longer exists, then steps for a second so
    // that a late callback would still be counted.
    scene.peer.releaseHeld();
    scene.w.stepFor(1.0);
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(scene.loadsReported, 0);
}

TEST(Click3D, AnEmptyAddressOrNoSizeShowsTheErrorAndLoadsNothing) {
    ModelScene scene;
    Click3D& noUrl = scene.place3D("none", "");
    EXPECT_TRUE(noUrl.errorOccurFlag->activeSelf());
    EXPECT_FALSE(noUrl.collider3D->enabled());
    // Zero by zero makes the width-to-height ratio 0/0, which is NaN in floating point. The loop
    // below requires finite scales all the same.
    Click3D& flat = scene.place3D("flat", scene.peer.url("m.fbx"), true, 0.0f, 0.0f);
    EXPECT_TRUE(flat.errorOccurFlag->activeSelf());
    for (Click3D* widget : {&noUrl, &flat}) {
        const Vector3 s = widget->widgetContainer->transform().localScale();
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
        EXPECT_TRUE(std::isfinite(widget->container->transform().localScale().z));
    }
    // A few steps give a request that was merely delayed the chance to show up in the count.
    scene.w.step(3);
    EXPECT_EQ(scene.peer.requestCount(), 0u);
}

// Bodies that are no usable model: nothing crashes, nothing is left half made.
TEST(Click3D, BadModelsEndWithoutCrashOrNaN) {
    ModelScene scene;
    // Three kinds of bad body: a different model format under an .fbx name, the first third of a
    // real model, and 100000 equal bytes.
    std::string glb = server::readFile(server::sampleContent() / "media" / "models" / "totem.glb");
    std::string torn = ModelScene::sampleModelBytes();
    torn.resize(torn.size() / 3);
    scene.peer.setResponse("GET", "/glb.fbx", CannedResponse(200, glb));
    scene.peer.setResponse("GET", "/torn.fbx", CannedResponse(200, torn));
    scene.peer.setResponse("GET", "/noise.fbx", CannedResponse(200, std::string(100000, '\x7f')));
    for (const char* name : {"glb", "torn", "noise"}) {
        SCOPED_TRACE(name);
        Click3D& widget = scene.place3D(name, scene.peer.url(std::string(name) + ".fbx"));
        ASSERT_TRUE(scene.settle(widget));
        scene.w.step(30);
        for (const Renderer* renderer : widget.node().getComponentsInChildren<Renderer>(true)) {
            const Bounds b = renderer->bounds();
            // A NaN or infinite vertex would spread into the bounds, so finite bounds stand in for
            // checking the imported geometry.
            EXPECT_TRUE(std::isfinite(b.center.x) && std::isfinite(b.extents.y));
        }
        const fs::path folder = scene.cache() / name;
        // Whether the importer accepts a body is left open. If the folder was kept, it must hold
        // its model file; an empty folder would be a half-made entry.
        if (fs::exists(folder)) {
            EXPECT_TRUE(fs::exists(folder / (std::string(name) + ".fbx")));
        }
    }
}

TEST(Click3D, AHundredPlacementsComeAndGo) {
    ModelScene scene;
    scene.peer.setResponse(
        "GET", "/m.fbx",
        CannedResponse(200, ModelScene::sampleModelBytes(), "application/octet-stream"));
    Click3D& first = scene.place3D("many", scene.peer.url("m.fbx"));
    ASSERT_TRUE(scene.settle(first));
    for (int i = 0; i < 100; ++i) {
        Click3D& widget = scene.place3D("many", scene.peer.url("m.fbx"));
        // Even rounds let the widget finish loading, and odd rounds destroy it straight after
        // placing, so both ends of its life are repeated fifty times.
        if (i % 2 == 0) {
            ASSERT_TRUE(scene.settle(widget));
        }
        scene.w->destroy(widget.node());
        scene.w.step();
    }
    scene.w.stepFor(0.5);
    EXPECT_EQ(scene.peer.requestCount(), 1u);
    // The model was cached before the loop, so destroying a widget that is still loading must
    // leave the folder alone, unlike a widget destroyed during the first download.
    EXPECT_TRUE(fs::exists(scene.cache() / "many" / "many.fbx"));
}

}  // namespace
}  // namespace korvel::testing

namespace korvel::testing {
namespace {

TEST(Click3D, TheControlPanelStaysOpenForItsTimeThenCloses) {
    ModelScene scene;
    // The empty address keeps loading out of the way; the panel has to work without a model.
    Click3D& widget = scene.place3D("menu", "", false);
    EXPECT_FALSE(widget.controlPanel->node().activeSelf());
    widget.Show3DMenu();
    EXPECT_TRUE(widget.controlPanel->node().activeSelf());
    scene.w.stepFor(1.0);
    EXPECT_EQ(widget.controlPanel->status, MenuBurgerStatus::OPENED);
    // Together with the second above, this ends one second after the closing delay has run out,
    // which leaves time for the panel to finish closing.
    scene.w.stepFor(widget.closeMenuAfterXSeconds);
    EXPECT_EQ(widget.controlPanel->status, MenuBurgerStatus::CLOSED);
}

}  // namespace
}  // namespace korvel::testing
