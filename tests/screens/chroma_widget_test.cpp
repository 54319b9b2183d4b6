/*
 * Plays a short clip through the chroma-key widget on a simulated media backend and checks the key
 * material, the tap collider, the poster, the reported events and the log. A test places a layer
 * with the fixture, steps the scene's world until the widget is initialized or shows its error,
 * then reads the widget's parts directly. Playback moves on as the world is stepped, so the checks
 * depend on how many steps or seconds came before them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/media/video_player.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "platform/media_test/test_media_backend.h"
#include "screens/media_scene.h"
#include "widgets/click_me_chroma.h"

namespace korvel::testing {
namespace {

constexpr const char* kClip = "http://videos.test/keyed.mp4";

// The chroma-key widget of the AR screen on the deterministic backend: a 1 s clip.
class ChromaWidget : public ::testing::Test {
  protected:
    // The scene hands its main-thread queue to this factory, so the backend is built with that
    // queue. The cast below relies on the factory returning a TestMediaBackend.
    ChromaWidget()
        : scene([](MainThreadQueue& queue) { return std::make_unique<TestMediaBackend>(queue); }) {
        static_cast<TestMediaBackend&>(*scene.backend).addVideo(kClip, TestVideo{});
    }
    ClickMeChroma& open(const std::string& colour, float tolerance, bool autoplay = false,
                        bool loop = false) {
        MarkerLayer layer = videoLayer("c-1", kClip, scene.server.url("/poster.png"));
        layer.isChromakey = true;
        layer.chromaKeyColor = colour;
        layer.chromaKeyTolerance = tolerance;
        layer.autoplay = autoplay;
        layer.loop = loop;
        return scene.place<ClickMeChroma>(layer);
    }
    static Material& material(ClickMeChroma& widget) { return *widget.rendererVideo->material(); }
    static bool colliderOn(ClickMeChroma& widget) { return widget.elementCollider->enabled(); }
    static bool posterShown(ClickMeChroma& widget) {
        return widget.imagePlane->node().activeSelf();
    }

    MediaScene scene;
};

TEST_F(ChromaWidget, KeyColourAndToleranceReachTheMaterial) {
    struct Case {
        std::string colour;
        Color key;
    };
    const Color templateKey = {0, 1, 0, 1};
    // Alpha comes last in eight-digit colours, so #FF000080 is red with an alpha of 128/255. Text
    // that does not parse, such as vert or the five-digit #12345, gives the template's green.
    for (const Case& c :
         {Case{"#00FF00", {0, 1, 0, 1}}, Case{"#0f0", {0, 1, 0, 1}},
          Case{"#00FF0080", {0, 1, 0, 128.0f / 255.0f}},
          Case{"#FF000080", {1, 0, 0, 128.0f / 255.0f}}, Case{"blue", {0, 0, 1, 1}},
          Case{"vert", templateKey}, Case{"", templateKey}, Case{"#12345", templateKey}}) {
        SCOPED_TRACE(c.colour);
        ClickMeChroma& widget = open(c.colour, 3);
        ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.initialized; }));
        const Color key = material(widget).getColor("_keyingColor");
        EXPECT_FLOAT_EQ(key.r, c.key.r);
        EXPECT_FLOAT_EQ(key.g, c.key.g);
        EXPECT_FLOAT_EQ(key.b, c.key.b);
        EXPECT_FLOAT_EQ(key.a, c.key.a);
        // The layer's tolerance of 3 reaches the shader as a tenth of it.
        EXPECT_FLOAT_EQ(material(widget).getFloat("_thresh"), 0.3f);
        EXPECT_TRUE(widget.videoPlayer->isPlaying()) << "a colour that does not parse still plays";
        scene.closeMarker();
    }
}

TEST_F(ChromaWidget, PlaysOnceReadyWhateverTheLayerSaysAndReplaysAfterItsEnd) {
    ClickMeChroma& widget = open("#00FF00", 2, false);
    EXPECT_FALSE(colliderOn(widget));
    // The collider check sits inside the polled condition, so it is repeated at each poll until
    // the widget is ready.
    ASSERT_TRUE(scene.w.stepUntilReported([&] {
        EXPECT_FALSE(colliderOn(widget)) << "no tap while preparing";
        return widget.initialized;
    }));
    EXPECT_EQ(scene.loaded, std::vector<std::string>{"c-1"});
    // The layer has autoplay off, yet the start events are already there once the widget is
    // initialized.
    EXPECT_EQ(scene.eventsOf("c-1"), (std::vector<int>{1, 20}));
    EXPECT_TRUE(widget.videoPlayer->isPlaying());
    EXPECT_TRUE(scene.w.log().contains("VideoChroma Prepared"));
    EXPECT_TRUE(scene.w.log().contains("Video chroma prepare !!!!!!"));
    EXPECT_FALSE(widget.rendererVideo->enabled());
    // The keyed mesh is still hidden at initialization and has to appear within these ten steps.
    scene.w.step(10);
    EXPECT_TRUE(widget.rendererVideo->enabled());
    EXPECT_FALSE(colliderOn(widget)) << "no tap while playing";
    EXPECT_FALSE(posterShown(widget));

    ASSERT_TRUE(scene.w.stepUntil([&] { return !widget.videoPlayer->isPlaying(); }, 200));
    EXPECT_TRUE(colliderOn(widget));
    EXPECT_TRUE(posterShown(widget));
    EXPECT_TRUE(widget.rendererVideo->enabled()) << "the last frame stays";
    // With the first start's events dropped, the 1 and 20 below can come from the replay alone.
    scene.clearEvents();
    scene.tap(widget.elementCollider.get());
    EXPECT_EQ(scene.eventsOf("c-1"), (std::vector<int>{1, 20}));
    EXPECT_TRUE(widget.videoPlayer->isPlaying());
    EXPECT_FALSE(colliderOn(widget));
}

TEST_F(ChromaWidget, LoopingVideoNeverEnds) {
    ClickMeChroma& widget = open("#00FF00", 2, true, true);
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.initialized; }));
    // Three seconds is three lengths of the clip, so a missed loop would have stopped the player
    // and brought back the collider and the poster.
    scene.w.stepFor(3.0);
    EXPECT_TRUE(widget.videoPlayer->isPlaying());
    EXPECT_FALSE(colliderOn(widget));
    EXPECT_FALSE(posterShown(widget));
}

TEST_F(ChromaWidget, AnAddressThePlayerCannotOpenHidesTheKeyedMesh) {
    // This address was not given to addVideo, so the backend has no clip for it.
    MarkerLayer layer =
        videoLayer("c-1", "http://videos.test/none.mp4", scene.server.url("/poster.png"));
    layer.isChromakey = true;
    auto& widget = scene.place<ClickMeChroma>(layer);
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return widget.errorOccurFlag->activeSelf(); }));
    EXPECT_FALSE(widget.playerChromakey->activeSelf());
    EXPECT_FALSE(colliderOn(widget));
    EXPECT_TRUE(posterShown(widget));
    EXPECT_FALSE(widget.waiting->activeSelf());
    EXPECT_TRUE(scene.loaded.empty());
    scene.closeMarker();
    EXPECT_TRUE(scene.w.log().contains("deleting chroma video player DONE"));
}

}  // namespace
}  // namespace korvel::testing
