/*
 * Plays short clips made by the ffmpeg command through a VideoPlayer and checks what it reports:
 * size, timing, colours, sound, looping, failures and cleanup. The fixture joins a test world, an
 * audio mixer, the FFmpeg backend and an HTTP server that answers with canned bytes. A test sets a
 * URL, starts the player and steps the world until a condition holds or an error arrives. The
 * player's events write to the fixture's fields, and the waiting conditions read those fields
 * between steps. The generated media is built once per process and shared by the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "media/media_tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::CannedResponse;
using testing::TestHttpServer;
using testing::TestWorld;

// The longest wait for anything the decoders report.
constexpr std::chrono::milliseconds kLongBound{30000};
// A server that stalls is cut off after this.
constexpr std::chrono::milliseconds kStallTimeout{500};

// 64x48 at 10 fps for 2 s (20 frames) with a 440 Hz tone, its index first ("fast start"); the
// same in 320x240 with its index at the end; a tone alone.
struct GeneratedMedia {
    // The path is kept beside the bytes because the test of refused addresses needs a real file on
    // disk, not only a served one.
    std::filesystem::path clipFile;
    std::string clip;
    std::string lateIndex;
    std::string tone;
    bool ok = false;

    GeneratedMedia() {
        const auto video = [](const std::string& name, const std::string& size,
                              std::vector<std::string> extra) {
            // Both inputs last 2 s, so sound and picture end together. The group size of 5 puts a
            // key frame at least every five pictures.
            std::vector<std::string> args{
                "-f",       "lavfi",   "-i",   "testsrc2=size=" + size + ":rate=10:duration=2",
                "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=48000:duration=2",
                "-c:v",     "libx264", "-g",   "5",
                "-pix_fmt", "yuv420p", "-c:a", "aac"};
            // The extra options must follow the inputs: ffmpeg applies them to the output file,
            // whose name madeWithFfmpeg appends last.
            args.insert(args.end(), extra.begin(), extra.end());
            return testing::madeWithFfmpeg(name, args);
        };
        clipFile = video("clip.mp4", "64x48", {"-movflags", "+faststart"});
        // An index at the end needs a file larger than what FFmpeg reads through on a seek.
        const auto late = video("late.mp4", "320x240", {"-b:v", "1M"});
        const auto toneFile = testing::madeWithFfmpeg(
            "tone.mp3",
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame"});
        // A failed recipe gives an empty path, and readText turns that into an empty string, so
        // construction still finishes and SetUp can report the failure.
        ok = !clipFile.empty() && !late.empty() && !toneFile.empty();
        clip = testing::readText(clipFile);
        lateIndex = testing::readText(late);
        tone = testing::readText(toneFile);
    }
};

GeneratedMedia& media() {
    // Built on the first call, which is normally the fixture's constructor. The failure cases call
    // media() only inside lambdas, so registering or listing the tests does not run ffmpeg.
    static GeneratedMedia generated;
    return generated;
}

// The world is built with a step of 0.05 s, half the 0.1 s that one picture of the 10 fps clips
// lasts, so a picture normally spans two steps.
class FfmpegVideoTest : public ::testing::Test {
  protected:
    // Reads time out after `networkTimeout`: long, so that a loaded machine never cuts a
    // working download short; only the cases of a stalling server shorten it.
    explicit FfmpegVideoTest(std::chrono::milliseconds networkTimeout = kLongBound)
        : w(0.05f), backend(w->mainThreadQueue(), mixer, options(networkTimeout)) {
        w->setService<MediaBackend>(&backend);
        server.setResponse("GET", "/clip.mp4", CannedResponse(200, media().clip, "video/mp4"));
        server.setResponse("GET", "/late.mp4", CannedResponse(200, media().lateIndex, "video/mp4"));
        player = &w->createNode("video").addComponent<VideoPlayer>();
        // The test steps faster than real time: the clock waits for each picture instead of
        // skipping it, which makes the run deterministic.
        player->skipOnDrop = false;
        // Nothing in the fixture resets these fields: `prepared` stays true once set, `loopPoints`
        // only grows, and `error` keeps the latest message. A test that uses the player for
        // several addresses has to clear `error` itself.
        subscriptions +=
            player->prepareCompleted.subscribe([this](VideoPlayer&) { prepared = true; });
        subscriptions += player->loopPointReached.subscribe([this](VideoPlayer&) { ++loopPoints; });
        subscriptions += player->errorReceived.subscribe(
            [this](VideoPlayer&, const std::string& message) { error = message; });
    }

    // Static because the constructor calls it from its initialiser list, before the members are
    // all constructed.
    static FfmpegBackendOptions options(std::chrono::milliseconds networkTimeout) {
        FfmpegBackendOptions o;
        o.networkTimeout = networkTimeout;
        return o;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, which a constructor could not
        // do with an ASSERT macro.
        ASSERT_TRUE(media().ok) << "the ffmpeg command could not make the media";
    }

    // Returns true when `done` holds but also as soon as an error message arrives; false means
    // only that the time limit passed. A test that must succeed therefore still has to check
    // `error` or the state it waited for.
    bool stepUntil(const std::function<bool()>& done) {
        return stepWatching(*player, [&] { return done() || !error.empty(); });
    }

    // Steps until `done`; a frame in which `watched` made no progress waits (bounded) for a
    // decoder to report, so that the test runs as fast as the decoding.
    bool stepWatching(const VideoPlayer& watched, const std::function<bool()>& done) {
        // The limit is real time, not engine time, and each call starts a new one.
        const auto deadline = std::chrono::steady_clock::now() + kLongBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            const double time = watched.time();
            const std::int64_t frame = watched.frame();
            w.step();
            // Both values are compared because the time moves on while the same picture stays up;
            // looking at the frame alone would wait 50 ms in the middle of normal playback.
            if (watched.time() == time && watched.frame() == frame)
                w->mainThreadQueue().waitForPending(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The order of these members matters. The backend is constructed from the mixer and the
    // world's queue, so both come before it. Destruction runs in reverse: the subscriptions end
    // first, then the server and the backend go, and the world with its player goes after them.
    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    TestWorld w;
    FfmpegMediaBackend backend;
    TestHttpServer server;
    VideoPlayer* player = nullptr;
    SubscriptionBag subscriptions;
    bool prepared = false;
    int loopPoints = 0;
    std::string error;
};

TEST_F(FfmpegVideoTest, PreparingGivesSizeLengthAndFrameCount) {
    player->url = server.url("/clip.mp4");
    player->prepare();
    ASSERT_TRUE(stepUntil([&] { return prepared; })) << error;
    // The wait also ends on an error, so this line is what separates a prepared player from a
    // failed one.
    EXPECT_EQ(error, "");
    EXPECT_EQ(player->width(), 64);
    EXPECT_EQ(player->height(), 48);
    // The recipe gives 2 s at 10 fps, which makes 20 frames.
    EXPECT_EQ(player->frameCount(), 20);
    EXPECT_NEAR(player->length(), 2.0, 0.01);
    EXPECT_NEAR(player->frameRate(), 10.0, 1e-9);
    EXPECT_EQ(player->audioTrackCount(), 1);
    EXPECT_EQ(player->texture()->width(), 64);
}

TEST_F(FfmpegVideoTest, FramesArriveInOrderAtTheirEngineTimes) {
    player->url = server.url("/clip.mp4");
    player->play();
    // One entry for each change of frame, with the player's time at the step where the change was
    // first seen.
    std::vector<std::pair<std::int64_t, double>> shown;
    std::vector<std::uint8_t> firstPixels;
    ASSERT_TRUE(stepUntil([&] {
        // A negative frame means that no picture has been shown yet, so those steps are left out.
        if (player->frame() >= 0 && (shown.empty() || shown.back().first != player->frame())) {
            shown.emplace_back(player->frame(), player->time());
            if (shown.size() == 1) {
                // The pixels are copied because later pictures replace the texture's content, and
                // the first one is compared with the last after playback.
                const auto pixels = player->texture()->rawData();
                firstPixels.assign(pixels.begin(), pixels.end());
            }
        }
        // The event also marks the end of a video that does not loop, so it serves here as the end
        // of playback.
        return loopPoints > 0;
    })) << error;
    ASSERT_EQ(shown.size(), 20u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, static_cast<std::int64_t>(i));
        // A picture must appear at the first step at or after its time, never early. Frame 3 is
        // due at 0.3 s and has to be seen before 0.35 s, one step later; the 1e-6 absorbs
        // rounding.
        EXPECT_GE(shown[i].second, static_cast<double>(i) / 10.0 - 1e-6) << "frame " << i;
        EXPECT_LT(shown[i].second, static_cast<double>(i) / 10.0 + 0.05 + 1e-6) << "frame " << i;
    }
    const auto last = player->texture()->rawData();
    EXPECT_FALSE(std::equal(last.begin(), last.end(), firstPixels.begin(), firstPixels.end()))
        << "the picture changes over the video";
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(FfmpegVideoTest, PicturesKeepTheirColoursWithTheBottomRowFirst) {
    // The recipe fills the upper 24 of 48 rows with red over a blue ground, so a picture that is
    // upside down or has red and blue exchanged fails the colour checks.
    const auto file = testing::madeWithFfmpeg(
        "halves.mp4", {"-f", "lavfi", "-i",
                       "color=c=blue:size=64x48:rate=10:duration=1,drawbox=x=0:y=0:w=64:h=24:"
                       "color=red:t=fill",
                       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
    ASSERT_FALSE(file.empty());
    server.setResponse("GET", "/halves.mp4",
                       CannedResponse(200, testing::readText(file), "video/mp4"));
    player->url = server.url("/halves.mp4");
    player->play();
    ASSERT_TRUE(stepUntil([&] { return player->frame() >= 0; })) << error;
    const Texture2D& texture = *player->texture();
    // Rows count from the bottom: y 4 is row 43 from the top, in the blue half, and y 44 is row 3,
    // in the red half. Both points lie well away from the edge at row 24, where lossy compression
    // and halved chroma mix the colours, and the limits of 0.8 and 0.2 leave room for the
    // remaining loss.
    const Color bottom = texture.getPixel(32, 4);
    const Color top = texture.getPixel(32, 44);
    EXPECT_GT(bottom.b, 0.8f);
    EXPECT_LT(bottom.r, 0.2f);
    EXPECT_GT(top.r, 0.8f);
    EXPECT_LT(top.b, 0.2f);
    EXPECT_EQ(bottom.a, 1.0f);
}

TEST_F(FfmpegVideoTest, PauseHoldsTheFrame) {
    player->url = server.url("/clip.mp4");
    player->play();
    ASSERT_TRUE(stepUntil([&] { return player->frame() >= 5; })) << error;
    player->pause();
    const std::int64_t frame = player->frame();
    // The version is compared as well as the frame number, so that writing the same picture to the
    // texture again would also be noticed.
    const std::uint64_t version = player->texture()->version();
    // One second is ten picture times, far more than a running player would need to move on from
    // frame 5.
    w.stepFor(1.0);
    EXPECT_EQ(player->frame(), frame);
    EXPECT_EQ(player->texture()->version(), version);
}

TEST_F(FfmpegVideoTest, ALoopingVideoRestartsAndRaisesLoopPointReached) {
    player->url = server.url("/clip.mp4");
    player->isLooping = true;
    player->play();
    ASSERT_TRUE(stepUntil([&] { return loopPoints == 1; })) << error;
    // The steps are checked in order: the end is announced, the frame returns to 0, playback moves
    // on to frame 3, and a second end follows. A player that announced the end but stayed on its
    // last picture would fail here.
    ASSERT_TRUE(stepUntil([&] { return player->frame() == 0; })) << error;
    ASSERT_TRUE(stepUntil([&] { return player->frame() >= 3; })) << error;
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(stepUntil([&] { return loopPoints == 2; })) << error;
    EXPECT_EQ(error, "");
}

TEST_F(FfmpegVideoTest, AnIndexAtTheEndIsReachedWithRangeRequests) {
    player->url = server.url("/late.mp4");
    player->play();
    ASSERT_TRUE(stepUntil([&] { return player->frame() >= 2; })) << error;
    const auto requests = server.requests();
    // Looks for a request that starts somewhere other than byte 0. A missing header or a range
    // beginning with "bytes=0-" is a read from the start and does not count; "bytes=250000-"
    // would. Calling rfind with position 0 tests the prefix only.
    const bool ranged = std::any_of(requests.begin(), requests.end(), [](const auto& r) {
        const std::string range = r.header("Range");
        return !range.empty() && range.rfind("bytes=0-", 0) != 0;
    });
    EXPECT_TRUE(ranged) << "the index at the end is read without downloading the whole file";
}

TEST_F(FfmpegVideoTest, TheVideosSoundPlaysThroughItsAudioSource) {
    auto& source = player->node().addComponent<AudioSource>();
    player->setTargetAudioSource(0, &source);
    player->url = server.url("/clip.mp4");
    player->play();
    // Half a second of playback gives the decoder time to deliver sound before the mixer is asked
    // for any.
    ASSERT_TRUE(stepUntil([&] { return player->time() >= 0.5; })) << error;
    std::vector<float> out(4800 * 2);
    // Each call mixes a new block into `out` and returns the sum of the squared samples. Squares
    // cannot cancel out, so a result of exactly 0.0 means that every sample was silent.
    const auto energy = [&] {
        mixer->mix(out);
        double sum = 0.0;
        for (const float s : out)
            sum += static_cast<double>(s) * s;
        return sum;
    };
    EXPECT_GT(energy(), 1.0);
    source.setMute(true);
    // The world is stepped after the mute and before the next mix, so the source has frames in
    // which to pass the change on.
    w.step(2);
    EXPECT_EQ(energy(), 0.0);
}

// Every tenth picture dropped: the player counts the frame times, not the pictures, and shows the
// last picture at its own time instead of freezing on an earlier one.
TEST_F(FfmpegVideoTest, AVariableFrameRatePlaysToItsLastPicture) {
    const auto file = testing::droppedFramesVideo();
    ASSERT_FALSE(file.empty());
    server.setResponse("GET", "/dropped.mp4",
                       CannedResponse(200, testing::readText(file), "video/mp4"));
    player->url = server.url("/dropped.mp4");
    player->play();
    ASSERT_TRUE(stepUntil([&] { return prepared; })) << error;
    // 2.7 s at 30 fps make 81 frame times, numbered 0 to 80, although fewer pictures are stored.
    EXPECT_EQ(player->frameCount(), 81);
    std::vector<std::pair<double, std::int64_t>> shown;
    ASSERT_TRUE(stepUntil([&] {
        // Steps before the first picture can be recorded too, with a negative frame, which is why
        // the loop below tests for `frame >= 0`.
        if (shown.empty() || shown.back().second != player->frame())
            shown.emplace_back(player->time(), player->frame());
        return loopPoints > 0;
    })) << error;
    EXPECT_EQ(error, "");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().second, 80);
    for (const auto& [time, frame] : shown) {
        EXPECT_LE(frame, 80);
        // Each picture shows from the first step at or after its own time, not a step later.
        if (frame >= 0) {
            EXPECT_GE(time + 1e-6, static_cast<double>(frame) / 30.0) << frame;
            // Two frame times plus one step allow for the gap that a dropped picture leaves. Frame
            // 8, followed by frame 10, may be seen from 8/30 = 0.267 s up to 10/30 + 0.05 = 0.383
            // s.
            EXPECT_LE(time, static_cast<double>(frame + 2) / 30.0 + 0.05 + 1e-6) << frame;
        }
    }
}

// One way for an address to fail. `name` becomes the suffix of the test's name, so it must be
// unique and made of letters and digits; `serve` sets what the server answers for /bad.mp4, and
// `fragment` must occur in the error message.
struct FailureCase {
    const char* name;
    std::function<void(TestHttpServer&)> serve;
    std::string fragment;
    std::chrono::milliseconds networkTimeout = kLongBound;
};

class FfmpegVideoFailure : public FfmpegVideoTest,
                           public ::testing::WithParamInterface<FailureCase> {
  protected:
    // The parameter is already set when a fixture is constructed, so its timeout can reach the
    // backend's options, which are passed at construction.
    FfmpegVideoFailure() : FfmpegVideoTest(GetParam().networkTimeout) {}
};

TEST_P(FfmpegVideoFailure, RaisesErrorReceivedAndNeverStaysPreparing) {
    GetParam().serve(server);
    player->url = server.url("/bad.mp4");
    player->play();
    // The end of the video is not expected here: the wait is meant to be ended by the error, and
    // the next line checks which error it was.
    ASSERT_TRUE(stepUntil([&] { return loopPoints > 0; }));
    EXPECT_NE(error.find(GetParam().fragment), std::string::npos) << error;
    EXPECT_FALSE(player->isPrepared());
    EXPECT_FALSE(player->isPlaying());
    // A failed opening must also leave the backend's count of openings, not just reset the player.
    EXPECT_EQ(backend.openingCount(), 0u);
}

// NotFound sets no response, so the server's own answer to an unknown path is what the player
// gets. The two stalling cases shorten the network timeout; the others keep the long one, since
// their answers come at once.
INSTANTIATE_TEST_SUITE_P(
    Causes, FfmpegVideoFailure,
    ::testing::Values(FailureCase{"NotFound", [](TestHttpServer&) {}, "404"},
                      FailureCase{"NotAVideo",
                                  [](TestHttpServer& s) {
                                      // The answer has status 200 and a video content type, so
                                      // only the bytes themselves can show that this is no video.
                                      s.setResponse(
                                          "GET", "/bad.mp4",
                                          CannedResponse(200, std::string(4000, 'x'), "video/mp4"));
                                  },
                                  "not a playable media file"},
                      FailureCase{"OnlySound",
                                  [](TestHttpServer& s) {
                                      // The tone opens as media but has no picture stream, hence a
                                      // message different from that for unreadable bytes.
                                      s.setResponse("GET", "/bad.mp4",
                                                    CannedResponse(200, media().tone, "video/mp4"));
                                  },
                                  "not a video"},
                      FailureCase{"PlaylistOfLocalFiles",
                                  [](TestHttpServer& s) {
                                      // The playlist arrives over HTTP but names a local file. The
                                      // expected message is the one for bytes that are not media,
                                      // so the list itself is rejected, not followed.
                                      s.setResponse(
                                          "GET", "/bad.mp4",
                                          CannedResponse(
                                              200, "#EXTM3U\n#EXTINF:1,\nfile:///etc/hostname\n",
                                              "application/vnd.apple.mpegurl"));
                                  },
                                  "not a playable media file"},
                      FailureCase{"ServerStallsBeforeAnswering",
                                  [](TestHttpServer& s) {
                                      CannedResponse held(200, media().clip, "video/mp4");
                                      held.hold = true;
                                      s.setResponse("GET", "/bad.mp4", held);
                                  },
                                  "timed out", kStallTimeout},
                      FailureCase{"ServerStallsWhilePlaying",
                                  [](TestHttpServer& s) {
                                      CannedResponse held(200, media().clip, "video/mp4");
                                      // The clip has its index first, so a third of the bytes can
                                      // be enough to prepare and begin before the data stops. An
                                      // error at that point must still leave the player neither
                                      // prepared nor playing.
                                      held.holdAfterBytes = media().clip.size() / 3;
                                      s.setResponse("GET", "/bad.mp4", held);
                                  },
                                  "timed out", kStallTimeout}),
    [](const auto& info) { return info.param.name; });

TEST_F(FfmpegVideoTest, ATruncatedVideoPlaysWhatIsThereAndSaysItEndsEarly) {
    const std::string& clip = media().clip;
    // The index at the front survives the cut and still describes all 20 frames, so the player
    // learns of the missing part only when the data runs out. Multiplying before dividing matters:
    // 6 / 10 alone would be 0 in whole numbers.
    server.setResponse("GET", "/cut.mp4",
                       CannedResponse(200, clip.substr(0, clip.size() * 6 / 10), "video/mp4"));
    player->url = server.url("/cut.mp4");
    player->play();
    std::int64_t lastShown = -1;
    ASSERT_TRUE(stepUntil([&] {
        lastShown = std::max(lastShown, player->frame());
        return loopPoints > 0;
    })) << "the end of what is there is reached, never a freeze";
    // An early end is reported as a warning in the log, not through errorReceived.
    EXPECT_EQ(error, "");
    EXPECT_GT(lastShown, 0);
    // With 20 frames announced, the last one shown must be below 17, which proves that the cut
    // really removed pictures.
    EXPECT_LT(lastShown, player->frameCount() - 3);
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "the video ends early"));
}

TEST_F(FfmpegVideoTest, OnlyHttpAndHttpsAddressesOpenUnlessTheUserNamedTheFile) {
    const std::string local = media().clipFile.string();
    // The list covers a file URL, a bare path, FFmpeg's concat protocol, another network scheme
    // and a scheme in capitals, so neither the spelling nor the kind of address gets past the
    // check.
    for (const std::string& url : {"file://" + local, local, "concat:" + local + "|" + local,
                                   std::string("ftp://127.0.0.1/clip.mp4"), "FILE:" + local}) {
        // Without this, stepUntil would return at once on the message of the previous address.
        error.clear();
        player->url = url;
        player->prepare();
        ASSERT_TRUE(stepUntil([&] { return prepared; })) << url;
        EXPECT_NE(error.find("refused media address"), std::string::npos) << url << ": " << error;
        EXPECT_FALSE(prepared) << url;
    }
    // Allows the same bare path that was refused in the loop. `prepared` is still false at this
    // point, so the wait below depends on this new attempt.
    backend.allowLocalFile(local);
    error.clear();
    player->url = local;
    player->prepare();
    ASSERT_TRUE(stepUntil([&] { return prepared; })) << error;
    EXPECT_EQ(player->frameCount(), 20);
}

TEST_F(FfmpegVideoTest, ManyPlayersMadeAndDestroyedLeaveNothingBehind) {
    // Counted before the loop, so textures that already exist do not affect the comparison.
    const std::size_t textures = Texture2D::liveCount();
    for (int i = 0; i < 200; ++i) {
        Node& node = w->createNode("cycle");
        auto& cycle = node.addComponent<VideoPlayer>();
        cycle.skipOnDrop = false;
        cycle.url = server.url("/clip.mp4");
        cycle.play();
        // Even cycles are destroyed while playing, after their first picture; odd ones directly
        // after play(), before any step. stepWatching is called directly because stepUntil watches
        // the fixture's own player, and `!cycle.isPlaying()` ends the wait if this one fails.
        if (i % 2 == 0)
            stepWatching(cycle, [&] { return cycle.frame() >= 0 || !cycle.isPlaying(); });
        w->destroyImmediate(node);
    }
    w.step();
    EXPECT_EQ(Texture2D::liveCount(), textures);
}

}  // namespace
}  // namespace korvel
