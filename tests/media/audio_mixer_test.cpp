/*
 * Checks how AudioMixer turns playing clips into output samples. Most tests pull blocks by hand
 * from clips of one constant value, so an expected sample is a simple product or sum. Voices and
 * audio sources are the two ways clips reach the mixer there; the output tests add a clip to it
 * directly. Those last tests let SdlAudioOutput pull the mixer on its own thread, so they poll
 * with a time limit instead of expecting a result at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "engine/media/audio_clip.h"
#include "engine/media/audio_source.h"
#include "media/media_tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/mixer_audio_voice.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/sdl_audio/sdl_audio_output.h"
#include "platform/temp_folder.h"
#include "support/test_world.h"

namespace korvel {
namespace {

// At this rate one frame is one sample and lasts one millisecond, which keeps the counts easy to
// follow.
constexpr PcmFormat kMono{1000, 1};

// The length is in frames, so the buffer needs frames times channels values: 100 stereo frames
// take 200.
std::shared_ptr<AudioClip> constantClip(float value, std::int64_t frames,
                                        PcmFormat format = kMono) {
    auto clip = AudioClip::create("constant", frames, format.channels, format.sampleRate);
    clip->setData(std::vector<float>(static_cast<std::size_t>(frames * format.channels), value));
    return clip;
}

// The count covers all channels: 500 samples from a stereo mixer are 250 frames.
std::vector<float> mixed(AudioMixer& mixer, std::size_t samples) {
    std::vector<float> out(samples);
    mixer.mix(out);
    return out;
}

// Expected is the clip's 0.5 times the volume, for instance 0.5 * 0.5 = 0.25, or zero when muted.
struct GainCase {
    float volume;
    bool mute;
    float expected;
};

class VoiceGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(VoiceGain, VolumeAndMuteScaleTheSamples) {
    const auto mixer = std::make_shared<AudioMixer>(kMono);
    MixerAudioVoice voice(mixer);
    voice.setClip(constantClip(0.5f, 100));
    voice.setVolume(GetParam().volume);
    voice.setMute(GetParam().mute);
    voice.play();
    for (const float s : mixed(*mixer, 10))
        EXPECT_FLOAT_EQ(s, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Gains, VoiceGain,
                         ::testing::Values(GainCase{1.0f, false, 0.5f},
                                           GainCase{0.5f, false, 0.25f},
                                           GainCase{0.0f, false, 0.0f},
                                           GainCase{1.0f, true, 0.0f}));

TEST(AudioMixerTest, VoicesAddUpAndAClipThatDoesNotLoopEnds) {
    const auto mixer = std::make_shared<AudioMixer>(kMono);
    MixerAudioVoice a(mixer);
    MixerAudioVoice b(mixer);
    a.setClip(constantClip(0.5f, 4));
    b.setClip(constantClip(0.25f, 8));
    // The second clip has 8 frames and 12 are mixed, so it must wrap to fill the last four. The
    // first ends after 4, which leaves 0.5 + 0.25 = 0.75 at the front and 0.25 after it.
    b.setLoop(true);
    a.play();
    b.play();
    const std::vector<float> out = mixed(*mixer, 12);
    EXPECT_EQ(out, (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f, 0.25f,
                                       0.25f, 0.25f, 0.25f, 0.25f}));
}

TEST(AudioMixerTest, AClipInAnotherFormatIsConverted) {
    const auto mixer = std::make_shared<AudioMixer>(PcmFormat{2000, 2});
    MixerAudioVoice voice(mixer);
    voice.setClip(constantClip(0.5f, 100));
    voice.play();
    // 100 frames at 1 kHz last 200 frames (400 stereo samples) at 2 kHz.
    const std::vector<float> out = mixed(*mixer, 500);
    // Stops two stereo frames short of the clip's end, where a resampler may not hold the constant
    // value exactly.
    for (std::size_t i = 0; i < 396; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.5f) << i;
    for (std::size_t i = 400; i < 500; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(AudioMixerTest, AnAudioSourcePlaysThroughTheBackendsVoice) {
    const auto mixer = std::make_shared<AudioMixer>(kMono);
    testing::TestWorld w;
    FfmpegMediaBackend backend(w->mainThreadQueue(), mixer);
    // Registered before the source exists, so the source finds this backend when it needs a voice.
    w->setService<MediaBackend>(&backend);
    auto& source = w->createNode("sound").addComponent<AudioSource>();
    source.setClip(constantClip(0.8f, 1000));
    source.setVolume(0.5f);
    source.play();
    // The clip's 0.8 times the source's volume of 0.5.
    EXPECT_FLOAT_EQ(mixed(*mixer, 5)[0], 0.4f);
    source.setMute(true);
    EXPECT_FLOAT_EQ(mixed(*mixer, 5)[0], 0.0f);
    source.setMute(false);
    source.pause();
    EXPECT_FLOAT_EQ(mixed(*mixer, 5)[0], 0.0f);
    // Destroying the node must also take its voice out of the mixer. `source` is dangling
    // afterwards.
    w->destroyImmediate(source.node());
    EXPECT_EQ(mixer->voiceCount(), 0u);
}

TEST(AudioMixerTest, SourcesMayOutliveTheBackendAndTheHostsMixer) {
    auto world = std::make_unique<testing::TestWorld>();
    auto mixer = std::make_shared<AudioMixer>(kMono);
    // Watches the mixer without owning it, so the test can tell when the last owner lets go.
    std::weak_ptr<AudioMixer> watch = mixer;
    auto backend = std::make_unique<FfmpegMediaBackend>((*world)->mainThreadQueue(), mixer);
    (*world)->setService<MediaBackend>(backend.get());
    auto& source = (*world)->createNode("sound").addComponent<AudioSource>();
    source.setClip(constantClip(0.5f, 100));
    source.play();
    (*world)->setService<MediaBackend>(nullptr);
    // The world's service pointer is a raw one and was cleared just before, so it does not point
    // to a destroyed backend.
    backend.reset();
    mixer.reset();
    EXPECT_FALSE(watch.expired()) << "the source's voice keeps the mixer";
    // Destroys the source and with it the voice, the last owner of the mixer.
    world.reset();
    EXPECT_TRUE(watch.expired());
}

// Waits (bounded) for the audio thread; there is nothing else to wait on.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SdlAudioOutputTest, TheDummyDriverPullsTheMixer) {
    AudioMixer mixer;
    // The buffer holds 960000 samples, far more than the wait needs, so the clip is still playing
    // when its position is read.
    const auto id = mixer.addClip(std::make_shared<PcmBuffer>(
        PcmBuffer{mixer.format(), std::vector<float>(48000 * 2 * 10, 0.1f)}));
    mixer.play(id);
    AudioOutputOptions options;
    options.driver = "dummy";
    // Refers to the mixer and is declared after it, so the output is destroyed first.
    SdlAudioOutput output(mixer, options);
    EXPECT_EQ(output.driver(), "dummy");
    EXPECT_TRUE(waitFor([&] { return mixer.position(id) > 0; }));
}

TEST(SdlAudioOutputTest, TheDiskDriverWritesTheMixedSamples) {
    testing::TempFolder folder;
    const auto file = folder / "out.raw";
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    AudioMixer mixer(PcmFormat{48000, 1});
    const auto id = mixer.addClip(
        std::make_shared<PcmBuffer>(PcmBuffer{mixer.format(), std::vector<float>(48000, 0.5f)}));
    mixer.setVolume(id, 0.5f);
    mixer.play(id);
    {
        // The inner scope closes the output before the file is read for the final checks, so
        // nothing is still writing to it. The environment variables have to be set before the
        // output opens the driver.
        AudioOutputOptions options;
        options.driver = "disk";
        options.bufferFrames = 256;
        SdlAudioOutput output(mixer, options);
        // 4096 bytes are 1024 floats, enough for the size check and for sample 1000 below.
        ASSERT_TRUE(waitFor([&] { return testing::readText(file).size() >= 4096; }));
    }
    ::unsetenv("SDL_DISKAUDIOFILE");
    const std::string bytes = testing::readText(file);
    // The division rounds down, so a partly written float at the end of the file is dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    ASSERT_GE(samples.size(), 1024u);
    // The clip's 0.5 times the volume of 0.5.
    EXPECT_FLOAT_EQ(samples[0], 0.25f);
    EXPECT_FLOAT_EQ(samples[1000], 0.25f);
}

TEST(SdlAudioOutputTest, ADriverChosenExplicitlyThatCannotOpenIsAnError) {
    AudioMixer mixer;
    AudioOutputOptions options;
    options.driver = "no-such-driver";
    // The constructor itself must throw; a driver named by the caller is not silently replaced by
    // another.
    EXPECT_THROW(SdlAudioOutput(mixer, options), AudioOutputError);
}

}  // namespace
}  // namespace korvel
