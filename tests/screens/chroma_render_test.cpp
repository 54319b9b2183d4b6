/*
 * Renders the chroma-key widget over a blue backdrop and counts pixels to show that the green is
 * gone and the red subject is still there. The clip is made by ffmpeg, streamed from the loopback
 * server and decoded on the way to the widget's video plane. The test waits for a decoded frame,
 * moves the camera over that plane, renders once and reads the result back pixel by pixel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/media/video_player.h"
#include "engine/render/mesh_renderer.h"
#include "media/media_tools.h"
#include "platform/curl/curl_http_client.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "render/render_fixture.h"
#include "screens/media_widgets.h"
#include "support/test_http_server.h"
#include "widgets/click_me_chroma.h"

namespace korvel::testing {
namespace {

// The chroma-key widget drawn headless over a camera picture: a green-screen clip with a red
// square in its middle, streamed over loopback and decoded by FFmpeg, keyed on "#00FF00".
class ChromaRender : public RenderTest {
  protected:
    ChromaRender() : backend(world().mainThreadQueue()), http(world().mainThreadQueue(), codec) {
        world().setService<MediaBackend>(&backend);
        world().setService<HttpClient>(&http);
    }
    // The nodes are destroyed here because this body runs while the backend and the HTTP client
    // still exist; the world belongs to the base class and outlives both. Each turn removes the
    // last child at once, so the count falls until the loop ends.
    ~ChromaRender() override {
        Node& root = world().sceneRoot();
        while (root.childCount() > 0)
            world().destroyImmediate(root.child(root.childCount() - 1));
    }

    FfmpegMediaBackend backend;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    TestHttpServer server;
};

bool greenish(Rgba p) {
    return p.g > 150 && p.r < 100 && p.b < 100;
}

TEST_F(ChromaRender, KeyedAreaShowsTheCameraPictureAndTheSubjectStays) {
    // The square starts at (20, 12) and is 24 wide and high, so its centre is (32, 24), the middle
    // of the 64 x 48 picture. That is why the middle pixel is expected to be red at the end.
    const auto clip =
        madeWithFfmpeg("green-screen-red-square.mp4",
                       {"-f", "lavfi", "-i", "color=c=0x00FF00:size=64x48:rate=25:duration=2",
                        "-vf", "drawbox=x=20:y=12:w=24:h=24:color=red:t=fill", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
    ASSERT_FALSE(clip.empty());
    server.setResponse("GET", "/keyed.mp4", CannedResponse(200, readText(clip), "video/mp4"));
    // The poster is refused, so the video has to appear without help from its still picture.
    server.setResponse("GET", "/poster.png", CannedResponse(404, "", "text/plain"));

    // The camera picture behind the marker, and the camera looking down at the widget.
    Node& background = addQuad("cameraPicture", colorMaterial({0.1f, 0.2f, 0.9f, 1}), {}, 20);
    background.transform().setLocalRotation(Quaternion::Euler(90, 0, 0));
    background.transform().setPosition({0, -1, 0});
    Camera& camera = addOrthoCamera("camera", 1.5f);
    camera.node().transform().setPosition({0, 10, 0});
    camera.node().transform().setRotation(Quaternion::Euler(90, 0, 0));

    Node& node = world().instantiate(chromaKeyWidgetTemplate(nullptr));
    auto& widget = *node.getComponent<ClickMeChroma>();
    widget.chromaColor = "#00FF00";
    widget.chromaTolerance = 3;
    widget.isLooping = true;
    widget.init("c-1", server.url("/poster.png"), 2, -1.5f, 0, 4, 3, 0, 0, true,
                server.url("/keyed.mp4"));
    ASSERT_TRUE(world_.stepUntilReported(
        [&] { return widget.rendererVideo->enabled() && widget.videoPlayer->frame() >= 0; }));
    // The widget is not placed at the origin, so the camera is moved over the video plane once its
    // position is known; the pixel counts need the plane centred in the view.
    const Vector3 centre = widget.playerChromakey->transform().position();
    camera.node().transform().setPosition({centre.x, 10, centre.z});
    render();

    int red = 0;
    int camera_ = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba p = pixel(x, y);
            // Each pixel is tested, since one strip of green left at the edge of the square would
            // hardly change the two counts.
            EXPECT_FALSE(greenish(p)) << "green left at " << x << "," << y;
            red += p.r > 180 && p.g < 80 && p.b < 80;
            camera_ += p.b > 180 && p.r < 60;
        }
    }
    // The square covers 24 x 24 of the 64 x 48 picture; the rest is the camera picture.
    EXPECT_NEAR(red, 24 * 24, 24 * 4);
    // Pixels along the square's edge mix both colours, partly because yuv420p stores colour at
    // half resolution, and may count as neither. The red count may be off by 24 x 4 = 96, one
    // pixel along each side, and the blue one may lose twice that, 192, besides the square's 576.
    EXPECT_GT(camera_, kWidth * kHeight - 24 * 24 - 24 * 8);
    const Rgba middle = pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(middle.r, 180);
    const Rgba corner = pixel(3, 3);
    EXPECT_GT(corner.b, 180);
}

}  // namespace
}  // namespace korvel::testing
