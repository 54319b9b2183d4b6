/*
 * Checks the video player's clock, events and pictures against a scripted backend, with no real
 * decoding or network. Time moves only when a test steps the world, so frame numbers and times can
 * be compared with exact figures. The fixture writes each player event it subscribes to into one
 * list of strings, and tests compare that list to check order and count together. Tests that need
 * a faulty, short or sounding video register another one under the same URL before playing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/render/mesh_renderer.h"
#include "platform/media_test/test_media_backend.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

constexpr const char* kUrl = "http://videos.test/clip.mp4";

// A 10-frame, 10 fps video (one second) played in 20 ms frames.
class VideoPlayerTest : public ::testing::Test {
  protected:
    // The backend takes the world's main thread queue, so `w` must be declared, and so built,
    // first.
    VideoPlayerTest() : w(0.02f), backend(w->mainThreadQueue()) {
        w->setService<MediaBackend>(&backend);
        backend.addVideo(kUrl, TestVideo{});
        node = &w->createNode("video");
        player = &node->addComponent<VideoPlayer>();
        player->url = kUrl;
        // The handlers add the frame count or frame number at the moment of the event, so the list
        // also shows what the player reported while raising it.
        subscriptions += player->prepareCompleted.subscribe([this](VideoPlayer& p) {
            events.push_back("prepared " + std::to_string(p.frameCount()));
        });
        subscriptions +=
            player->started.subscribe([this](VideoPlayer&) { events.push_back("started"); });
        subscriptions += player->loopPointReached.subscribe(
            [this](VideoPlayer&) { events.push_back("loop point"); });
        subscriptions += player->seekCompleted.subscribe(
            [this](VideoPlayer& p) { events.push_back("seek " + std::to_string(p.frame())); });
        subscriptions +=
            player->errorReceived.subscribe([this](VideoPlayer&, const std::string& message) {
                events.push_back("error " + message);
            });
    }

    // One pixel is enough to tell which frame is shown, by comparing it with the backend's colour
    // for that frame number.
    Color shownColor() const { return player->texture()->getPixel(0, 0); }

    TestWorld w;
    TestMediaBackend backend;
    Node* node = nullptr;
    VideoPlayer* player = nullptr;
    SubscriptionBag subscriptions;
    std::vector<std::string> events;
};

struct EventOrderCase {
    bool loop;
    double seconds;
    std::vector<std::string> events;
    bool playingAtEnd;
};

class VideoPlayerEventOrder : public VideoPlayerTest,
                              public ::testing::WithParamInterface<EventOrderCase> {};

// Preparation is asked for inside the call but answered in a later step, so callers can still
// subscribe after calling prepare().
TEST_P(VideoPlayerEventOrder, PrepareThenStartThenLoopPoint) {
    const EventOrderCase& c = GetParam();
    player->isLooping = c.loop;
    player->prepare();
    EXPECT_TRUE(events.empty()) << "nothing is raised inside the call";
    w.step();
    ASSERT_TRUE(player->isPrepared());
    player->play();
    w.stepFor(c.seconds);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(player->isPlaying(), c.playingAtEnd);
    EXPECT_TRUE(player->isPrepared());
}

// The video lasts one second. Without looping, 1.5 s passes its end once and playback stops; with
// looping, 2.5 s passes the end at 1 s and 2 s, giving two loop points while still playing.
INSTANTIATE_TEST_SUITE_P(
    LoopOrNot, VideoPlayerEventOrder,
    ::testing::Values(
        EventOrderCase{false, 1.5, {"prepared 10", "started", "loop point"}, false},
        EventOrderCase{true, 2.5, {"prepared 10", "started", "loop point", "loop point"}, true}));

TEST_F(VideoPlayerTest, FramesArriveInOrderAtTheirEngineTimes) {
    player->play();
    std::vector<std::pair<std::int64_t, double>> shown;
    // Sixty steps are 1.2 s, enough for the one-second video, and bound the loop if playback never
    // ends.
    for (int i = 0; i < 60 && player->isPlaying(); ++i) {
        w.step();
        // A frame lasts 0.1 s, or five steps, so only the first step that shows it is recorded.
        // That is when the clock should read exactly the frame's start: frame 3 at 0.3 s.
        if (player->frame() >= 0 && (shown.empty() || shown.back().first != player->frame()))
            shown.emplace_back(player->frame(), player->time());
        if (player->frame() >= 0) {
            EXPECT_EQ(shownColor(), TestMediaBackend::frameColor(player->frame()));
        }
    }
    ASSERT_EQ(shown.size(), 10u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, static_cast<std::int64_t>(i));
        EXPECT_NEAR(shown[i].second, static_cast<double>(i) / 10.0, 1e-6) << "frame " << i;
    }
    EXPECT_EQ(player->frame(), 9) << "the last frame stays after the end";
}

// The pause falls at 0.35 s, within a frame, so a clock that rounded to frame starts would be
// noticed. The 0.2 s after resuming covers two frames, which makes the last comparison certain.
TEST_F(VideoPlayerTest, PauseHoldsTheFrameAndTheClock) {
    player->play();
    w.stepFor(0.35);
    player->pause();
    const std::int64_t frame = player->frame();
    const double time = player->time();
    w.stepFor(1.0);
    EXPECT_TRUE(player->isPaused());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->frame(), frame);
    EXPECT_EQ(player->time(), time);
    EXPECT_EQ(shownColor(), TestMediaBackend::frameColor(frame));
    player->play();
    w.stepFor(0.2);
    EXPECT_GT(player->frame(), frame);
}

TEST_F(VideoPlayerTest, PlayingAgainAfterTheEndStartsFromTheBeginning) {
    player->play();
    w.stepFor(1.5);
    ASSERT_FALSE(player->isPlaying());
    player->play();
    // Two steps are at most 0.04 s of playback, so the first frame must still be showing. A clock
    // left at the old end would fail both checks below.
    w.step(2);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_LT(player->time(), 0.1);
    EXPECT_EQ(player->frame(), 0);
}

// The player is only prepared, never playing, so the picture must change through the seek alone.
// Frame 7 at 10 frames a second starts at 0.7 s.
TEST_F(VideoPlayerTest, SeekByFrameShowsThatFrameAndReportsIt) {
    player->prepare();
    w.step();
    player->setFrame(7);
    w.step();
    EXPECT_EQ(player->frame(), 7);
    EXPECT_NEAR(player->time(), 0.7, 1e-9);
    EXPECT_EQ(shownColor(), TestMediaBackend::frameColor(7));
    EXPECT_EQ(events.back(), "seek 7");
    // Past the end, the request is clamped: frames run from 0 to 9, so 500 becomes 9.
    player->setFrame(500);
    w.step();
    EXPECT_EQ(player->frame(), 9) << "clamped to the last frame";
}

struct FailureCase {
    const char* name;
    bool withBackend;
    std::string url;
    std::string error;
};

class VideoPlayerFailure : public VideoPlayerTest,
                           public ::testing::WithParamInterface<FailureCase> {};

// Each cause must raise exactly one error and leave the player idle. The second attempt shows that
// the failure did not leave it stuck in preparation, where a new prepare() would do nothing.
TEST_P(VideoPlayerFailure, EndsInErrorReceivedAndNeverStaysPreparing) {
    const FailureCase& c = GetParam();
    // The fixture has already registered a backend, so this case takes it away again before
    // playing.
    if (!c.withBackend)
        w->setService<MediaBackend>(nullptr);
    player->url = c.url;
    player->play();
    w.step(3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "error " + c.error);
    EXPECT_FALSE(player->isPrepared());
    EXPECT_FALSE(player->isPlaying());
    // A new attempt is possible and fails the same way.
    player->prepare();
    w.step();
    EXPECT_EQ(events.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, VideoPlayerFailure,
    ::testing::Values(FailureCase{"UnknownUrl", true, "http://videos.test/missing.mp4",
                                  "no video at \"http://videos.test/missing.mp4\""},
                      FailureCase{"NoUrl", true, "", "no video URL"},
                      FailureCase{"NoBackend", false, kUrl,
                                  "no media backend to play \"" + std::string(kUrl) + "\""}),
    [](const auto& info) { return info.param.name; });

// Preparation succeeds and playback starts, then the stream fails after three frames. The exact
// list rules out a loop point, so a broken stream is not taken for a finished one, and the player
// has to be prepared anew.
TEST_F(VideoPlayerTest, AStreamThatBreaksLaterRaisesErrorReceived) {
    TestVideo broken;
    broken.failAfterFrames = 3;
    broken.failure = "stream interrupted";
    backend.addVideo(kUrl, broken);
    player->play();
    w.stepFor(1.0);
    EXPECT_EQ(events,
              (std::vector<std::string>{"prepared 10", "started", "error stream interrupted"}));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
}

TEST_F(VideoPlayerTest, AStarvedStreamHoldsTheClockUnlessFramesMayBeSkipped) {
    TestVideo starved;
    // Only frames 0 to 3 ever arrive. Without skipping, the clock must stop short of 0.4 s, where
    // frame 4 would start, and the player still counts as playing.
    starved.decodedFrames = 4;
    backend.addVideo(kUrl, starved);
    player->skipOnDrop = false;
    player->play();
    w.stepFor(2.0);
    EXPECT_EQ(player->frame(), 3);
    EXPECT_LT(player->time(), 0.4);
    EXPECT_TRUE(player->isPlaying());

    // Stopping first makes the next play() begin a new run instead of carrying on with the held
    // clock.
    player->stop();
    player->skipOnDrop = true;
    player->play();
    w.stepFor(2.0);
    EXPECT_EQ(player->frame(), 3);
    EXPECT_EQ(events.back(), "loop point") << "the clock went on to the end";
}

TEST_F(VideoPlayerTest, WithoutWaitingForTheFirstFrameStartedIsRaisedAtOnce) {
    TestVideo starved;
    // The video can be prepared but never yields a picture, so the two runs differ only in whether
    // `started` waits for one.
    starved.decodedFrames = 0;
    backend.addVideo(kUrl, starved);
    player->waitForFirstFrame = true;
    player->play();
    w.step(5);
    EXPECT_EQ(events, (std::vector<std::string>{"prepared 10"}));
    player->stop();
    // Cleared so that the second list holds only what the second run raised.
    events.clear();
    player->waitForFirstFrame = false;
    player->play();
    w.step(5);
    EXPECT_EQ(events, (std::vector<std::string>{"prepared 10", "started"}));
}

// Both halves withdraw the request before any step can deliver its answer, first by stop(), then
// by destroying the node. Neither an event nor an error may follow. After the destruction,
// `player` and `node` must not be used again.
TEST_F(VideoPlayerTest, StopReleasesTheStreamAndALateAnswerIsIgnored) {
    player->prepare();
    player->stop();
    w.step(2);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(player->isPrepared());

    player->prepare();
    w->destroyImmediate(*node);
    w.step(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(VideoPlayerTest, OneTextureServesTheRendererAndOtherConsumers) {
    auto material = std::make_shared<Material>("Standard");
    node->addComponent<MeshRenderer>(material);
    // Taken before playback, so consumers may hold on to the texture early: frames are written
    // into this same object, and its version rises as they change.
    const std::shared_ptr<Texture2D> texture = player->texture();
    player->play();
    w.stepFor(0.25);
    EXPECT_EQ(player->texture(), texture);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(node->getComponent<MeshRenderer>()->material()->mainTexture(), texture);
    EXPECT_EQ(material->mainTexture(), nullptr) << "the shared material is left alone";
    const std::uint64_t version = texture->version();
    w.stepFor(0.25);
    EXPECT_GT(texture->version(), version);
}

TEST_F(VideoPlayerTest, PlaybackSpeedScalesTheClock) {
    player->setPlaybackSpeed(2.0f);
    // A negative speed is ignored and leaves the earlier 2.0 in place, so 0.2 s of world time
    // moves the clock by 0.4 s.
    player->setPlaybackSpeed(-1.0f);
    EXPECT_EQ(player->playbackSpeed(), 2.0f);
    player->play();
    w.step();  // starts on the first frame
    w.stepFor(0.2);
    EXPECT_NEAR(player->time(), 0.4, 1e-6);
}

TEST_F(VideoPlayerTest, TheSoundGoesToTheTargetAudioSourceOfItsTrack) {
    TestVideo withSound;
    withSound.audioChannels = 2;
    backend.addVideo(kUrl, withSound);
    auto& source = node->addComponent<AudioSource>();
    // The source has to be linked to track 0 before play(), as here, for the sound to be checked
    // from the start.
    player->setTargetAudioSource(0, &source);
    player->play();
    w.step();
    w.stepFor(0.5);
    ASSERT_EQ(backend.voices().size(), 1u);
    // A reference to the voice's growing buffer, not a copy, so the later size checks see new
    // samples. Half a second at 8000 Hz in two channels is 8000 samples.
    const auto& streamed = backend.voices()[0]->streamed;
    EXPECT_NEAR(static_cast<double>(streamed.size()), 0.5 * 8000 * 2, 2.0);

    // The volume must reach the playing voice at once, with no step between. Disabling the track
    // then stops new samples, while those already streamed remain.
    source.setVolume(0.0f);
    EXPECT_EQ(backend.voices()[0]->volume, 0.0f);
    player->enableAudioTrack(0, false);
    const std::size_t before = streamed.size();
    w.stepFor(0.2);
    EXPECT_EQ(streamed.size(), before);
}

}  // namespace
}  // namespace korvel
