/*
 * Downloads two bodies through the curl client and checks that an MP3 becomes an audio clip while
 * an HTML page labelled as audio ends in a processing error. The client does not decode by itself:
 * the test gives it a function that passes the bytes to the FFmpeg backend. Both requests complete
 * while the main thread queue is drained.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/main_thread_queue.h"
#include "engine/media/audio_clip.h"
#include "media/media_tools.h"
#include "platform/curl/curl_http_client.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/queue_wait.h"
#include "support/test_http_server.h"

namespace korvel {
namespace {

using testing::CannedResponse;

// The HTTP layer hands downloaded sounds to the FFmpeg backend, which decodes them in memory.
TEST(HttpAudioClip, ADownloadedMp3BecomesAClip) {
    const auto file = testing::madeWithFfmpeg(
        "tone-http.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                          "-c:a", "libmp3lame"});
    ASSERT_FALSE(file.empty());
    testing::TestHttpServer server;
    server.setResponse("GET", "/son.mp3",
                       CannedResponse(200, testing::readText(file), "audio/mpeg"));
    server.setResponse("GET", "/page.mp3", CannedResponse(200, "<html></html>", "audio/mpeg"));

    MainThreadQueue queue;
    PngJpegImageCodec codec;
    FfmpegMediaBackend backend(queue);
    CurlHttpClient client(queue, codec);
    // The function holds a reference to the backend, which is declared before the client and so
    // outlives it.
    client.setAudioClipDecoder([&backend](std::span<const std::uint8_t> bytes, AudioFormat format,
                                          const std::string& name, std::string& error) {
        return backend.decodeAudioClip(bytes, format, name, error);
    });
    HttpRequest sound = client.getAudioClip(server.url("/son.mp3"), AudioFormat::Mpeg);
    HttpRequest page = client.getAudioClip(server.url("/page.mp3"), AudioFormat::Mpeg);
    ASSERT_TRUE(testing::drainUntil(queue, [&] { return sound.isDone() && page.isDone(); }));

    const auto clip = sound.audioClip();
    ASSERT_NE(clip, nullptr) << sound.error();
    // The tone was made at 44100 Hz, so the decoder has resampled it.
    EXPECT_EQ(clip->frequency(), 48000);
    // MP3 stores whole blocks with padding, so the length is only near 1 s.
    EXPECT_NEAR(clip->length(), 1.0f, 0.06f);
    EXPECT_EQ(page.result(), HttpResult::DataProcessingError);
    EXPECT_NE(page.error().find("not a playable media file"), std::string::npos) << page.error();
}

}  // namespace
}  // namespace korvel
