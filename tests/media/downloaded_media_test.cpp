/*
 * Runs the video and sound decoders on generated files that resemble imperfect downloads: dropped
 * pictures, oversized frames, streams cut short and a transport stream. DecoderRun wraps a
 * VideoDecoder and counts its progress reports, and its waitFor looks at the decoder again after
 * each report. Tests wait until the decoder has left its opening state before they read its info,
 * then collect the pictures with drain. Sounds are decoded in a single call and need no waiting.
 * Log captures tell a clean end from one that comes too early.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "media/media_tools.h"
#include "platform/ffmpeg/sound_file_decoder.h"
#include "platform/ffmpeg/video_decoder.h"
#include "platform/temp_folder.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Long enough for a loaded machine running the sanitizers; the waits end on the decoder's
// report, never on the clock.
constexpr auto kReportBound = std::chrono::seconds(30);

// A decoder of a local file with a way to wait for its reports.
class DecoderRun {
  public:
    explicit DecoderRun(const fs::path& file) {
        VideoDecoderOptions options;
        options.source.url = file.string();
        options.source.allowLocalFile = true;
        // The callback keeps a pointer to this object, so a run has to stay where it was built;
        // its mutex already rules out copying and moving.
        options.onProgress = [this] {
            {
                std::lock_guard lock(mutex_);
                ++reports_;
            }
            // Notified after the lock is released, so the woken waiter does not run straight into
            // a held mutex.
            reported_.notify_all();
        };
        decoder = std::make_unique<VideoDecoder>(std::move(options));
    }

    // Waits until `done`, each look after a report of the decoder; false at the bound.
    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kReportBound;
        std::unique_lock lock(mutex_);
        while (true) {
            // The count is noted before the condition is tested. A report that arrives during the
            // test changes the count, and the wait below returns at once instead of missing it.
            const int seen = reports_;
            // The condition calls into the decoder, whose reports need this mutex, so it is not
            // held meanwhile.
            lock.unlock();
            if (done())
                return true;
            lock.lock();
            // Comparing counts also filters out wake-ups without a report.
            if (!reported_.wait_until(lock, deadline, [&] { return reports_ != seen; }))
                return false;
        }
    }

    bool failed() const { return decoder->state() == VideoDecoder::State::Failed; }

    // Every picture to the end of the file, or until the decoder fails.
    std::vector<FrameStamp> drain() {
        std::vector<FrameStamp> stamps;
        // Running into the time limit ends the loop too, and the caller then gets the pictures
        // collected so far.
        while (waitFor([&] { return decoder->queued() > 0 || decoder->finished() || failed(); })) {
            // A finished decoder may still have pictures queued, so the end is reached only when
            // the queue is empty as well.
            if (failed() || (decoder->finished() && decoder->queued() == 0))
                break;
            // An empty result is not an error here; the loop simply waits again.
            if (auto frame = decoder->pop())
                stamps.push_back(frame->stamp);
        }
        return stamps;
    }

    std::unique_ptr<VideoDecoder> decoder;

  private:
    std::mutex mutex_;
    std::condition_variable reported_;
    int reports_ = 0;
};

// A failure is recorded but does not stop the test, so callers assert on the returned path before
// using it. It serves for sound files as well.
fs::path testVideo(const std::string& name, std::vector<std::string> arguments) {
    const fs::path file = testing::madeWithFfmpeg(name, arguments);
    EXPECT_FALSE(file.empty()) << "the ffmpeg command could not make " << name;
    return file;
}

// The first `fraction` of a file, as an interrupted download leaves it.
fs::path cutShort(const fs::path& file, const fs::path& folder, double fraction) {
    const std::string bytes = testing::readText(file);
    // The prefix goes in front, so the file keeps its extension.
    const fs::path cut = folder / ("cut-" + file.filename().string());
    testing::writeText(cut, bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
    return cut;
}

// 30 fps for 2.7 s with every tenth picture dropped: 73 pictures over 81 frame times.
TEST(DownloadedVideo, AVariableRateIsCountedAndNumberedInOneTimeBase) {
    const fs::path file = testing::droppedFramesVideo();
    ASSERT_FALSE(file.empty());
    DecoderRun run(file);
    // The frame count is read only after the decoder has left Opening.
    ASSERT_TRUE(run.waitFor([&] { return run.decoder->state() != VideoDecoder::State::Opening; }));
    ASSERT_FALSE(run.failed()) << run.decoder->error();
    EXPECT_EQ(run.decoder->info().frameCount, 81);
    const std::vector<FrameStamp> stamps = run.drain();
    ASSERT_FALSE(run.failed()) << run.decoder->error();
    ASSERT_EQ(stamps.size(), 73u);
    // The index follows from the time at 30 fps and not from counting pictures: 2666666667 ns *
    // 30e-9 gives 80, although only 73 pictures arrive. Numbering them one by one would end at 72.
    for (const FrameStamp& stamp : stamps)
        EXPECT_EQ(stamp.index, std::llround(static_cast<double>(stamp.timeNs) * 30e-9));
    EXPECT_EQ(stamps.back().index, 80);
    EXPECT_LT(stamps.back().index, run.decoder->info().frameCount);
}

// Wide and Tall each go over the side limit by 8 pixels. Heavy keeps both sides within 8192, so
// only the memory limit can refuse it. The error text names both limits in either case.
struct OversizedCase {
    const char* name;
    std::string size;
};

class OversizedVideo : public ::testing::TestWithParam<OversizedCase> {};

TEST_P(OversizedVideo, IsRefusedBeforeItsPicturesAreDecoded) {
    const fs::path file = testVideo(
        std::string(GetParam().name) + ".avi",
        {"-f", "lavfi", "-i", "color=c=gray:size=" + GetParam().size + ":rate=1:duration=1", "-c:v",
         "mjpeg", "-pix_fmt", "yuvj420p", "-frames:v", "1"});
    ASSERT_FALSE(file.empty());
    DecoderRun run(file);
    ASSERT_TRUE(run.waitFor([&] { return run.failed(); }))
        << "state " << static_cast<int>(run.decoder->state());
    EXPECT_NE(run.decoder->error().find("larger than the limit of 8192 pixels a side and 64 MB"),
              std::string::npos)
        << run.decoder->error();
    // The refusal has to come before any picture is queued.
    EXPECT_EQ(run.decoder->queued(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OversizedVideo,
                         ::testing::Values(OversizedCase{"Wide", "8200x16"},
                                           OversizedCase{"Tall", "16x8200"},
                                           OversizedCase{"Heavy", "8000x2200"}),
                         [](const auto& info) { return info.param.name; });

TEST(DownloadedVideo, ATruncatedAviPlaysWhatIsThereWithAWarning) {
    const fs::path file =
        testVideo("short.avi", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=2",
                                "-c:v", "mjpeg", "-pix_fmt", "yuvj420p"});
    ASSERT_FALSE(file.empty());
    testing::TempFolder folder;
    DecoderRun whole(file);
    // Ten pictures a second for two seconds. The intact file is drained first as the reference for
    // the cut one.
    EXPECT_EQ(whole.drain().size(), 20u);
    EXPECT_FALSE(whole.failed()) << whole.decoder->error();

    // Capturing starts after the whole file has been drained, so the warning looked for belongs to
    // the cut one.
    testing::LogCapture log;
    DecoderRun cut(cutShort(file, folder.path(), 0.6));
    const std::size_t pictures = cut.drain().size();
    EXPECT_FALSE(cut.failed()) << cut.decoder->error();
    // The bounds are wide because a share of the bytes is not the same share of the pictures.
    EXPECT_GT(pictures, 5u);
    EXPECT_LT(pictures, 20u);
    EXPECT_TRUE(log.contains(log::Level::Warning, "the video ends early: "));
}

TEST(DownloadedVideo, SeekingToTheLastFrameOfAnMpegTsGivesItsPicture) {
    const fs::path file = testVideo(
        "stream.ts", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=2", "-c:v",
                      "libx264", "-g", "5", "-pix_fmt", "yuv420p", "-f", "mpegts"});
    ASSERT_FALSE(file.empty());
    DecoderRun run(file);
    ASSERT_TRUE(run.waitFor([&] { return run.decoder->state() != VideoDecoder::State::Opening; }));
    ASSERT_FALSE(run.failed()) << run.decoder->error();
    const std::int64_t last = run.decoder->info().frameCount - 1;
    EXPECT_EQ(last, 19);
    // Seeks in nanoseconds, 100000000 for each frame at 10 fps, so frame 19 is at 1.9 s.
    run.decoder->seek(last * 100'000'000);
    const std::vector<FrameStamp> stamps = run.drain();
    ASSERT_FALSE(run.failed()) << run.decoder->error();
    ASSERT_FALSE(stamps.empty()) << "the seek found the end instead of the last picture";
    // Key frames are at most five pictures apart, so the decoder may have to start earlier.
    // Pictures before the target must not be delivered.
    EXPECT_EQ(stamps.front().index, 19);
}

struct CutSoundCase {
    // Used both as the file's extension and as the test's suffix.
    const char* name;
    std::vector<std::string> codec;
};

class TruncatedSound : public ::testing::TestWithParam<CutSoundCase> {};

// A sound cut short plays what it holds, with a warning that the file ends early.
TEST_P(TruncatedSound, DecodesWhatIsThereWithAWarning) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    arguments.insert(arguments.end(), GetParam().codec.begin(), GetParam().codec.end());
    const fs::path file = testVideo(std::string("tone.") + GetParam().name, arguments);
    ASSERT_FALSE(file.empty());
    testing::TempFolder folder;
    const SoundFileDecoder decoder;
    // The decoder gets a view of `bytes`, which lives until the decoded result has been returned.
    const auto decode = [&](const fs::path& path) {
        const std::string bytes = testing::readText(path);
        return decoder.decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    // Samples are interleaved, so the count is divided by channels and rate: 88200 mono samples at
    // 44100 Hz are 2 s.
    const auto seconds = [](const DecodedAudio& audio) {
        return static_cast<double>(audio.pcm.samples.size()) /
               (audio.pcm.format.channels * audio.pcm.format.sampleRate);
    };
    {
        // This capture ends with its block, so the check for no warning and the later check for
        // one do not share a log.
        testing::LogCapture log;
        const DecodedAudio whole = decode(file);
        ASSERT_TRUE(whole.ok()) << whole.error;
        EXPECT_NEAR(seconds(whole), 2.0, 0.1);
        EXPECT_FALSE(log.contains("ends early")) << log.text();
    }
    testing::LogCapture log;
    // Half of the bytes is about one second of sound. The limits are loose because headers and
    // compression make the share uneven.
    const DecodedAudio cut = decode(cutShort(file, folder.path(), 0.5));
    ASSERT_TRUE(cut.ok()) << cut.error;
    EXPECT_GT(seconds(cut), 0.3);
    EXPECT_LT(seconds(cut), 1.5);
    EXPECT_TRUE(log.contains(log::Level::Warning, "the sound file ends early")) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Formats, TruncatedSound,
                         ::testing::Values(CutSoundCase{"mp3", {"-c:a", "libmp3lame"}},
                                           CutSoundCase{"flac", {"-c:a", "flac"}},
                                           CutSoundCase{"wav", {"-c:a", "pcm_s16le"}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvel
