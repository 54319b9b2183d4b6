/*
 * Drives AudioSource with a test backend and stepped engine time, so positions can be checked
 * exactly without real sound. The fixture registers the backend as the world's media service
 * before it creates the source. The tests then set a clip, play, step the world and read the
 * position, or look at the voice's recorded state through the backend.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "platform/media_test/test_media_backend.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// A one-second mono clip at 1 kHz played in 50 ms frames.
class AudioSourceTest : public ::testing::Test {
  protected:
    AudioSourceTest() : w(0.05f), backend(w->mainThreadQueue()) {
        w->setService<MediaBackend>(&backend);
        clip = AudioClip::create("bip", 1000, 1, 1000);
        source = &w->createNode("sound").addComponent<AudioSource>();
    }

    // Must stay ahead of the backend, whose initialiser uses this world's queue.
    TestWorld w;
    TestMediaBackend backend;
    std::shared_ptr<AudioClip> clip;
    AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, TimeRunsOnEngineTimeAndAClipThatDoesNotLoopStops) {
    source->setClip(clip);
    source->play();
    w.stepFor(0.5);
    EXPECT_TRUE(source->isPlaying());
    // Ten frames of 50 ms at 1000 samples per second.
    EXPECT_EQ(source->timeSamples(), 500);
    EXPECT_FLOAT_EQ(source->time(), 0.5f);
    w.stepFor(0.6);
    // 1.1 s have passed, more than the clip's one second, so it has stopped and gone back to the
    // start.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->timeSamples(), 0);
}

TEST_F(AudioSourceTest, ALoopingClipWrapsAround) {
    source->setClip(clip);
    source->setLoop(true);
    source->play();
    w.stepFor(1.25);
    EXPECT_TRUE(source->isPlaying());
    // 1250 samples minus one full pass of 1000.
    EXPECT_EQ(source->timeSamples(), 250);
}

TEST_F(AudioSourceTest, PauseKeepsThePositionAndStopRewinds) {
    source->setClip(clip);
    source->play();
    w.stepFor(0.3);
    source->pause();
    w.stepFor(0.3);
    // The 0.3 s spent paused add nothing.
    EXPECT_EQ(source->timeSamples(), 300);
    source->play();
    w.stepFor(0.1);
    EXPECT_EQ(source->timeSamples(), 400);
    source->stop();
    EXPECT_EQ(source->timeSamples(), 0);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, SettingsReachTheVoice) {
    source->setClip(clip);
    source->setVolume(3.0f);
    // Values above 1 are clamped.
    EXPECT_EQ(source->volume(), 1.0f);
    source->setVolume(0.25f);
    source->setMute(true);
    source->setLoop(true);
    source->setTime(0.5f);
    source->play();
    ASSERT_EQ(backend.voices().size(), 1u);
    // A reference to the live record, so the checks after setActive see the changed state.
    const TestVoiceLog& voice = *backend.voices()[0];
    EXPECT_EQ(voice.clip, clip);
    EXPECT_TRUE(voice.playing);
    EXPECT_EQ(voice.volume, 0.25f);
    EXPECT_TRUE(voice.mute);
    EXPECT_TRUE(voice.loop);
    // 0.5 s at 1000 samples per second, set before play and still in force when the voice starts.
    EXPECT_EQ(voice.position, 500);
    source->node().setActive(false);
    EXPECT_FALSE(voice.playing) << "an inactive source is silent";
    source->node().setActive(true);
    EXPECT_TRUE(voice.playing);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsTheClipWhenTheSourceBecomesLive) {
    Node& node = w->createNode("later");
    // Switched off before the component is added, so the clip is in place by the time the source
    // becomes live. Nothing calls play here.
    node.setActive(false);
    auto& later = node.addComponent<AudioSource>();
    later.setClip(clip);
    node.setActive(true);
    EXPECT_TRUE(later.isPlaying());
}

TEST_F(AudioSourceTest, WithoutAClipNothingPlays) {
    source->play();
    EXPECT_FALSE(source->isPlaying());
    // A clip with no samples is treated like no clip at all.
    source->setClip(AudioClip::create("empty", 0, 1, 1000));
    source->play();
    EXPECT_FALSE(source->isPlaying());
}

}  // namespace
}  // namespace korvel
