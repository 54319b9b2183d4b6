/*
 * Runs the generated sample media through the real FFmpeg and Assimp code and checks properties
 * known in advance, such as size, length, pitch and colour. The fixture steps a test world by
 * hand, since loading and decoding answer through it, and keeps the last reported error in one
 * string that the tests print or compare. Videos travel over a local HTTP server, while sounds and
 * models are read from disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/media/audio_clip.h"
#include "engine/media/video_player.h"
#include "engine/render/mesh_renderer.h"
#include "media/media_tools.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/temp_folder.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::TestHttpServer;
using testing::TestWorld;

// The sample content the build generates (scripts/make-sample-content); the build folder is
// the one ctest names, or the one holding this test's "tests" folder.
fs::path sampleMedia() {
    const char* build = std::getenv("KORVEL_BUILD_DIR");
    // An empty variable counts as unset. The fallback goes up two levels from the running program:
    // build/tests/program gives build.
    const fs::path folder = build && *build
                                ? fs::path(build)
                                : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return folder / "sample-content" / "media";
}

class SampleMediaTest : public ::testing::Test {
  protected:
    // The backend and the importer are built from the world, so `w` has to stay declared before
    // them. A step of 0.04 s matches the demo video, whose 100 frames last 4 seconds.
    SampleMediaTest() : w(0.04f), backend(w->mainThreadQueue()), importer(w.world(), codec) {
        w->setService<MediaBackend>(&backend);
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(sampleMedia() / "video" / "demo.mp4"))
            << "no sample content under " << sampleMedia();
    }

    // Serves a sample video and plays it until its first picture is shown.
    VideoPlayer& play(const std::string& name) {
        server.setResponse(
            "GET", "/" + name,
            CannedResponse(200, testing::readText(sampleMedia() / "video" / name), "video/mp4"));
        auto& player = w->createNode(name).addComponent<VideoPlayer>();
        // Keeps the clock waiting for the decoder, so a slow machine delays pictures instead of
        // skipping them.
        player.skipOnDrop = false;
        subscriptions += player.errorReceived.subscribe(
            [this](VideoPlayer&, const std::string& e) { error = e; });
        player.url = server.url("/" + name);
        player.play();
        // An error also ends the wait, so a failed load is reported by the next check rather than
        // by running out of time.
        EXPECT_TRUE(w.stepUntilReported([&] { return player.frame() >= 0 || !error.empty(); }));
        EXPECT_EQ(error, "");
        return player;
    }

    Node* importModel(const fs::path& file) {
        bool done = false;
        Node* root = nullptr;
        // The callback writes to locals of this function, so the world is stepped here until it
        // has run. Its message lands in `error` for the caller to print beside a null root.
        importer.loadAsync(file, {}, [&](Node* loaded, const std::string& message) {
            done = true;
            root = loaded;
            error = message;
        });
        EXPECT_TRUE(w.stepUntilReported([&] { return done; }));
        return root;
    }

    TestWorld w;
    FfmpegMediaBackend backend;
    PngJpegImageCodec codec;
    AssimpModelImporter importer;
    TestHttpServer server;
    SubscriptionBag subscriptions;
    std::string error;
};

TEST_F(SampleMediaTest, ThePlainVideoPlays) {
    VideoPlayer& player = play("demo.mp4");
    EXPECT_EQ(player.width(), 320);
    EXPECT_EQ(player.height(), 240);
    EXPECT_EQ(player.frameCount(), 100);
    EXPECT_NEAR(player.length(), 4.0, 0.05);
}

TEST_F(SampleMediaTest, TheGreenScreenVideoShowsItsGreenBackground) {
    VideoPlayer& player = play("demo_chroma.mp4");
    // A pixel slightly inside the corner, with loose limits because lossy video does not keep the
    // exact green.
    const Color corner = player.texture()->getPixel(2, 2);
    EXPECT_GT(corner.g, 0.9f);
    EXPECT_LT(corner.r, 0.1f);
    EXPECT_LT(corner.b, 0.1f);
}

TEST_F(SampleMediaTest, TheSoundDecodes) {
    const std::string bytes = testing::readText(sampleMedia() / "audio" / "demo.mp3");
    const auto clip =
        backend.decodeAudioClip({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                AudioFormat::Mpeg, "demo", error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_NEAR(clip->length(), 3.0f, 0.06f);
    std::vector<float> left;
    // Samples are interleaved, left first, so every second one gives a single channel. Mixing both
    // would spoil the count of zero crossings.
    for (std::size_t i = 0; i < clip->data().size(); i += 2)
        left.push_back(clip->data()[i]);
    EXPECT_NEAR(testing::zeroCrossingFrequency(left, clip->frequency()), 523.25, 3.0);
}

TEST_F(SampleMediaTest, TheModelLoadsAsFbxAndAsAGltfBinaryUnderAnFbxName) {
    testing::TempFolder cache;
    // The binary glTF gets an .fbx name, so the import succeeds only if the content, not the
    // extension, decides the format.
    fs::copy_file(sampleMedia() / "models" / "totem.glb", cache / "totem.fbx");
    for (const fs::path& file : {sampleMedia() / "models" / "totem.fbx", cache / "totem.fbx"}) {
        Node* root = importModel(file);
        ASSERT_NE(root, nullptr) << file << ": " << error;
        const auto renderers = root->getComponentsInChildren<MeshRenderer>();
        ASSERT_FALSE(renderers.empty()) << file;
        EXPECT_NE(renderers[0]->sharedMaterial()->mainTexture(), nullptr) << file;
    }
}

}  // namespace
}  // namespace korvel
