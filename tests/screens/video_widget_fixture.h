/*
 * Gives the video tests a widget in a media scene whose backend knows a single registered clip, so
 * playback does not depend on a real video. A test calls open() or ready(), acts through tap() or
 * the widget's methods, and reads the outcome through the small state helpers.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "platform/media_test/test_media_backend.h"
#include "screens/media_scene.h"
#include "widgets/click_video.h"
#include "widgets/menu3d.h"

namespace korvel::testing {

inline constexpr const char* kClip = "http://videos.test/clip.mp4";

// The video widget of the AR screen on the deterministic media backend: a 4 s clip of 100
// frames with a sound track.
class VideoWidget : public ::testing::Test {
  public:
    VideoWidget()
        : scene([](MainThreadQueue& queue) { return std::make_unique<TestMediaBackend>(queue); }) {
        TestVideo clip;
        clip.width = 64;
        clip.height = 48;
        clip.frameCount = 100;
        clip.frameRate = 25;
        clip.audioChannels = 1;
        media().addVideo(kClip, clip);
    }
    // The cast holds because the factory in the constructor creates exactly this type.
    TestMediaBackend& media() { return static_cast<TestMediaBackend&>(*scene.backend); }

    // Returns while the widget is still loading; use ready() when the test starts from a prepared
    // video.
    ClickVideo& open(bool autoplay, bool loop = false, const std::string& url = kClip) {
        MarkerLayer layer = videoLayer("v-1", url, scene.server.url("/poster.png"));
        layer.autoplay = autoplay;
        layer.loop = loop;
        ClickVideo& widget = scene.place<ClickVideo>(layer);
        return widget;
    }
    ClickVideo& ready(bool autoplay, bool loop = false) {
        ClickVideo& widget = open(autoplay, loop);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(scene.w.stepUntilReported([&] { return widget.initialized; }));
        return widget;
    }
    // An empty reference counts as hidden, and only the node's own flag is read, not its parents'.
    static bool shown(const Ref<Node>& node) { return node && node->activeSelf(); }
    static bool posterShown(ClickVideo& widget) { return widget.imagePlane->node().activeSelf(); }
    static bool colliderOn(ClickVideo& widget) { return widget.elementCollider->enabled(); }
    static bool videoShown(ClickVideo& widget) { return widget.rendererVideo->enabled(); }
    void tap(ClickVideo& widget) { scene.tap(widget.elementCollider.get()); }
    // The panel takes several steps to open or close, so this waits and leaves the verdict to the
    // caller.
    bool panelReaches(ClickVideo& widget, MenuBurgerStatus status) {
        return scene.w.stepUntil([&] { return widget.controlPanel->status == status; }, 200);
    }

    MediaScene scene;
};

}  // namespace korvel::testing
