// The pictures cloud recognition sends: a picture like the last one the server found nothing in
// is held back, but only for a few seconds, so that a camera held still is asked about again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/temp_folder.h"
#include "platform/vision/cloud_recognizer.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

// A sharp grey picture: squares of 16 pixels, black and white.
CameraImage checkerboard() {
    CameraImage image;
    image.format = CameraPixelFormat::GRAYSCALE;
    image.width = 320;
    image.height = 240;
    image.stride = image.width;
    image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<std::size_t>(y * image.width + x)] =
                ((x / 16 + y / 16) % 2) ? 255 : 0;
    }
    return image;
}

TEST(CloudRecognizer, AStillPictureWithoutATargetIsAskedAboutAgainEveryFewSeconds) {
    TestHttpServer server;
    server.setResponse("POST", "/recognition/demo",
                       CannedResponse(200, R"({"status": "not found"})", "application/json"));
    MainThreadQueue queue;
    PngJpegImageCodec codec;
    CurlHttpClient http(queue, codec);
    TempFolder cache;
    CloudRecognizer recognizer(http, server.baseUrl() + "recognition/demo", cache.path());
    const CameraImage still = checkerboard();

    // Ten seconds of camera time at 30 frames a second, each answer awaited before the next
    // frame: the first picture, then one every two seconds, never one per interval.
    for (int frame = 0; frame < 300; ++frame) {
        const double time = frame / 30.0;
        if (recognizer.wantsPicture(time))
            recognizer.send(time, &still, std::nullopt);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (recognizer.busy() && std::chrono::steady_clock::now() < deadline) {
            queue.waitForPending(std::chrono::milliseconds(100));
            queue.drain();
            recognizer.poll();
        }
        ASSERT_FALSE(recognizer.busy()) << "no answer at frame " << frame;
    }
    EXPECT_EQ(recognizer.picturesSent(), 5);
    EXPECT_EQ(server.requests().size(), 5u);
}

}  // namespace
}  // namespace korvel::testing
