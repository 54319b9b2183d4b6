/*
 * Image widgets are built from the scene's template, initialised against the scene's local HTTP
 * server, and then inspected for layout, picture, lifetime and events. Each test calls make() and
 * then init(); tests that depend on a preview also wait for it before reading the material. The
 * scene and the placeholder texture belong to the fixture, so every test starts with its own pair.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ar/ar_test_scene.h"
#include "engine/render/texture2d.h"
#include "platform/utc_clock.h"
#include "widgets/content_widgets.h"

namespace korvel::testing {
namespace {

// The texture is encoded exactly as constructed, so a test can recognise the picture only by its
// size. The bytes are returned as a string because that is what the tests hand to CannedResponse
// as a body.
std::string png(const PngJpegImageCodec& codec, int width, int height) {
    Texture2D texture(width, height);
    const auto bytes = codec.encodePng(texture);
    return std::string(bytes.begin(), bytes.end());
}

// One image widget instantiated from the scene's template, outside any placement.
class Widget : public ::testing::Test {
  protected:
    // The component is dereferenced unchecked, so the template must carry an ImageContent. Setting
    // noImageTexture here lets a test recognise the fallback by comparing pointers with
    // placeholder.
    ImageContent& make() {
        Node& node = scene.w->instantiate(scene.manager->imageWidget, scene.augmentation);
        auto& widget = *node.getComponent<ImageContent>();
        widget.noImageTexture = placeholder;
        return widget;
    }
    void init(KorvelWidget& widget, const std::string& url, float sizeX, float sizeY,
              float inclinaison, const std::string& widgetUrl = "http://127.0.0.1:1/m.mp4") {
        // LayoutOverTheMarker repeats these fixed values as expectations: 0.3 and -0.2 come back
        // as local x and z, and 15 as the direction of the lean. Change them together.
        widget.init("w-1", url, 0.3f, -0.2f, 15.0f, sizeX, sizeY, inclinaison, 0.4f, true,
                    widgetUrl);
    }
    std::shared_ptr<Texture> shown(KorvelWidget& widget) {
        return widget.imagePlane->material()->mainTexture();
    }

    ArTestScene scene;
    std::shared_ptr<Texture2D> placeholder = std::make_shared<Texture2D>(2, 2);
};

TEST_F(Widget, LayoutOverTheMarker) {
    struct Case {
        float sizeX, sizeY, inclinaison, raise;
    };
    // raise is half of sizeY times the sine of inclinaison: 0.5 * 1 * sin 90 = 0.5, and 0.5 * 0.5
    // * sin 30 = 0.125.
    for (const Case& c :
         {Case{2, 1, 0, 0}, Case{2, 1, 90, 0.5f}, Case{1, 0.5f, 30, 0.25f * 0.5f}}) {
        SCOPED_TRACE(c.inclinaison);
        KorvelWidget& widget = make();
        init(widget, scene.server.url("none.png"), c.sizeX, c.sizeY, c.inclinaison);
        EXPECT_FLOAT_EQ(widget.ratio, c.sizeY / c.sizeX);
        // The widget's own position is the same in every case; size and tilt show up on the
        // container alone.
        const Vector3 at = widget.transform().localPosition();
        EXPECT_FLOAT_EQ(at.x, 0.3f);
        EXPECT_FLOAT_EQ(at.y, 0.2f);
        EXPECT_FLOAT_EQ(at.z, -0.2f);
        const Transform& container = widget.widgetContainer->transform();
        EXPECT_FLOAT_EQ(container.localScale().x, c.sizeX);
        EXPECT_FLOAT_EQ(container.localScale().y, 0.1f);
        EXPECT_FLOAT_EQ(container.localScale().z, c.sizeY);
        // The offset is half the size on each axis, (-1, 0.5) for a 2 by 1 widget, and z does not
        // shrink when the widget is tilted.
        EXPECT_NEAR(container.localPosition().x, -c.sizeX * 0.5f, 1e-6);
        EXPECT_NEAR(container.localPosition().y, c.raise, 1e-6);
        EXPECT_NEAR(container.localPosition().z, c.sizeY * 0.5f, 1e-6);
        // The widget's face tilts away from the marker's normal by its inclinaison, towards +z
        // turned by the widget's rotation (15 degrees) about that normal.
        const Vector3 normal = container.localRotation() * Vector3::up();
        EXPECT_NEAR(Vector3::Angle(normal, Vector3::up()), c.inclinaison, 1e-2);
        // Without a tilt the normal points straight up, its x and z are zero, and no lean
        // direction can be computed.
        if (c.inclinaison > 0) {
            const float lean = std::atan2(normal.x, normal.z) * Mathf::Rad2Deg;
            EXPECT_NEAR(lean, 15.0f, 1e-2);
        }
    }
}

TEST_F(Widget, PreviewPictureLandsOnTheImagePlane) {
    // The broken picture arrives with status 200 and an image type, so only decoding it can reveal
    // the failure.
    scene.server.setResponse("GET", "/preview.png",
                             CannedResponse(200, png(scene.codec, 8, 4), "image/png"));
    scene.server.setResponse("GET", "/broken.png",
                             CannedResponse(200, "not a picture", "image/png"));
    KorvelWidget& good = make();
    KorvelWidget& broken = make();
    KorvelWidget& missing = make();
    // Both planes are switched off first, so finding them active later proves that the end of
    // loading switched them on.
    good.imagePlane->node().setActive(false);
    broken.imagePlane->node().setActive(false);
    // Its full picture is the same one, so the picture widget has no media error either.
    init(good, scene.server.url("preview.png"), 1, 1, 0, scene.server.url("preview.png"));
    init(broken, scene.server.url("broken.png"), 1, 1, 0);
    init(missing, scene.server.url("absent.png"), 1, 1, 0, "");
    ASSERT_TRUE(scene.waitForPreviews());

    auto texture = shown(good);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 8);
    EXPECT_EQ(texture->height(), 4);
    EXPECT_TRUE(good.imagePlane->node().activeSelf());
    EXPECT_FALSE(good.errorOccurFlag->activeSelf());
    // Unreadable content: the placeholder, and the widget goes on all the same.
    EXPECT_EQ(shown(broken), placeholder);
    EXPECT_TRUE(broken.imagePlane->node().activeSelf());
    // No media address: the error indicator shows; a 404 preview gives the placeholder.
    EXPECT_TRUE(missing.errorOccurFlag->activeSelf());
    EXPECT_TRUE(missing.widgetUrl.empty());
    EXPECT_EQ(shown(missing), placeholder);
}

TEST_F(Widget, DestroyingTheWidgetFreesItsPreviewAndStopsItsDownload) {
    scene.server.setResponse("GET", "/preview.png",
                             CannedResponse(200, png(scene.codec, 8, 4), "image/png"));
    CannedResponse held(200, png(scene.codec, 4, 4), "image/png");
    held.hold = true;
    scene.server.setResponse("GET", "/slow.png", held);
    // The placeholder already exists and the textures made by png() are gone, so the baseline
    // moves only with what the widgets load.
    const std::size_t textures = Texture2D::liveCount();
    KorvelWidget& loaded = make();
    init(loaded, scene.server.url("preview.png"), 1, 1, 0);
    ASSERT_TRUE(scene.waitForPreviews());
    EXPECT_EQ(Texture2D::liveCount(), textures + 1);

    KorvelWidget& pending = make();
    init(pending, scene.server.url("slow.png"), 1, 1, 0);
    // Destroying the widget only after the server holds its request guarantees that the download
    // is under way.
    ASSERT_TRUE(scene.server.waitForHeld(1));
    // The node references are taken before destroy(), because pending and loaded must not be used
    // once their widgets are gone.
    Ref<Node> pendingNode = pending.node();
    Ref<Node> loadedNode = loaded.node();
    scene.w->destroy(pending.node());
    scene.w->destroy(loaded.node());
    scene.w.step();
    // The held answer is let go only after the widgets are destroyed, so it arrives with no widget
    // left to receive it.
    scene.server.releaseHeld();
    ASSERT_TRUE(scene.waitForPreviews());
    EXPECT_FALSE(pendingNode);
    EXPECT_FALSE(loadedNode);
    EXPECT_EQ(Texture2D::liveCount(), textures);
}

TEST_F(Widget, StatisticsEventsCarryTheContentId) {
    ManualUtcClock clock(*parseUtcDateTime("2026-01-02 03:04:05"));
    scene.w->setService<UtcClock>(&clock);
    KorvelWidget& widget = make();
    init(widget, scene.server.url("none.png"), 1, 1, 0);
    // Nobody listens: nothing is raised, nothing fails.
    widget.FinishLoadContent();
    widget.AddEventOnContent(3);

    // The handlers capture seen by reference. It is declared before the bag and therefore outlives
    // it.
    std::vector<std::string> seen;
    SubscriptionBag bag;
    bag += KorvelWidget::finishLoadContentEvent.subscribe(
        [&](const std::string& id, const std::string& date) { seen.push_back(id + " " + date); });
    bag += KorvelWidget::addEventOnContentEvt.subscribe([&](const std::string& id, int event) {
        seen.push_back(id + " " + std::to_string(event));
    });
    widget.FinishLoadContent();
    widget.AddEventOnContent(3);
    // The two calls made before subscribing left no entry, so events are not queued for later
    // listeners.
    EXPECT_EQ(seen, (std::vector<std::string>{"w-1 2026-01-02 03:04:05", "w-1 3"}));
}

}  // namespace
}  // namespace korvel::testing
