/*
 * Decodes generated one-second tones with FfmpegMediaBackend and checks the clips that come out.
 * The parameterised test encodes the same tone in four containers and measures length and
 * frequency after conversion. The other tests check that a backend given a mixer decodes to that
 * mixer's format, and that unusable or overlong input gives a null clip and an error text. The
 * encoded bytes are passed as a view of a local string, which has to live through the decode call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "engine/media/audio_clip.h"
#include "media/media_tools.h"
#include "platform/audio/audio_mixer.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"

namespace korvel {
namespace {

// The name becomes the test's suffix. The codec arguments are added after the input options, so
// ffmpeg applies them to the output file.
struct ToneCase {
    const char* name;
    std::string file;
    std::vector<std::string> codec;
};

class AudioDecodeTest : public ::testing::TestWithParam<ToneCase> {
  protected:
    // One second of a 440 Hz tone at 44.1 kHz, mono, in the case's container and codec.
    std::string tone() const {
        std::vector<std::string> args{
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "1"};
        args.insert(args.end(), GetParam().codec.begin(), GetParam().codec.end());
        // If the file could not be made the result is an empty string, which the test turns into a
        // failure before decoding.
        const auto file = testing::madeWithFfmpeg(GetParam().file, args);
        return file.empty() ? std::string() : testing::readText(file);
    }

    // Picks one channel out of interleaved samples: with two channels, index 1 takes samples 1, 3,
    // 5 and so on.
    static std::vector<float> channel(const AudioClip& clip, int index) {
        std::vector<float> out;
        const auto data = clip.data();
        for (std::size_t i = static_cast<std::size_t>(index); i < data.size();
             i += static_cast<std::size_t>(clip.channels()))
            out.push_back(data[i]);
        return out;
    }

    // Belongs to the fixture, so it outlives the backend that a test creates from it.
    MainThreadQueue queue;
};

TEST_P(AudioDecodeTest, AToneKeepsItsLengthAndFrequencyInTheOutputFormat) {
    const std::string bytes = tone();
    ASSERT_FALSE(bytes.empty());
    FfmpegMediaBackend backend(queue);
    std::string error;
    const auto clip =
        backend.decodeAudioClip({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                AudioFormat::Unknown, "tone", error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->name, "tone");
    // The tone is mono at 44.1 kHz, so these two values show that it was converted and not just
    // passed through.
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 48000);
    // Lossy encoders pad the start and the end by a few milliseconds.
    EXPECT_GE(clip->length(), 0.99f);
    EXPECT_LE(clip->length(), 1.06f);
    // Both channels are measured, because the mono tone has to reach each of them.
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(testing::zeroCrossingFrequency(channel(*clip, c), 48000), 440.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Containers, AudioDecodeTest,
                         ::testing::Values(ToneCase{"Wav", "tone.wav", {"-c:a", "pcm_s16le"}},
                                           ToneCase{"Mp3", "tone-mono.mp3", {"-c:a", "libmp3lame"}},
                                           ToneCase{"Ogg", "tone.ogg", {"-c:a", "libvorbis"}},
                                           ToneCase{"Aac", "tone.m4a", {"-c:a", "aac"}}),
                         [](const auto& info) { return info.param.name; });

TEST(AudioClipDecode, AClipIsDecodedInTheMixersFormat) {
    const auto file = testing::madeWithFfmpeg(
        "tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac",
                     "1", "-c:a", "pcm_s16le"});
    const std::string bytes = testing::readText(file);
    MainThreadQueue queue;
    // This format differs from the tone's 44.1 kHz and from the 48 kHz stereo a backend without a
    // mixer gives, so neither can pass by accident.
    FfmpegMediaBackend backend(queue, std::make_shared<AudioMixer>(PcmFormat{22050, 1}));
    std::string error;
    const auto clip =
        backend.decodeAudioClip({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                AudioFormat::Wav, "tone", error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 22050);
    // One second at 22050 Hz is 22050 samples; the margin of 30 leaves room for the resampler's
    // edges.
    EXPECT_NEAR(clip->samples(), 22050, 30);
}

TEST(AudioClipDecode, BadOrOversizeSoundsGiveAnError) {
    MainThreadQueue queue;
    FfmpegBackendOptions shortClips;
    // Half the length of the tone below, so an otherwise valid file is refused for its duration.
    shortClips.maxClipSeconds = 0.5;
    FfmpegMediaBackend backend(queue, nullptr, shortClips);
    const auto wav = testing::readText(testing::madeWithFfmpeg(
        "tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac",
                     "1", "-c:a", "pcm_s16le"}));
    const std::string garbage(3000, '\x7f');
    struct Case {
        std::string bytes;
        std::string fragment;
    };
    for (const Case& c : {Case{garbage, "not a playable media file"}, Case{"", "not a playable"},
                          Case{wav, "longer than"}, Case{wav.substr(0, 40), ""}}) {
        // Fresh for each case, so a text left by the previous one cannot satisfy the checks.
        std::string error;
        // Every case is declared as Mpeg, yet the WAV bytes must still be recognised well enough
        // to be refused as too long.
        const auto clip = backend.decodeAudioClip(
            {reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()},
            AudioFormat::Mpeg, "bad", error);
        EXPECT_EQ(clip, nullptr);
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace korvel
