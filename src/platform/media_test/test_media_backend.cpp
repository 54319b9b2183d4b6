/*
 * Plays described videos and records audio output without real decoding, so results follow from
 * the descriptions and the calls made. prepare looks up a URL and posts a stream or an error to
 * the main-thread queue; the stream then computes frame colours and a tone on demand. Each voice
 * writes what it is told into a log the backend also holds, so a test can inspect it after the
 * voice is gone.
 */
#include "platform/media_test/test_media_backend.h"

#include <cmath>
#include <numbers>

#include "engine/core/main_thread_queue.h"
#include "engine/media/audio_clip.h"
#include "engine/render/texture2d.h"

namespace korvel {
namespace {

class TestVideoStream : public VideoStream {
  public:
    explicit TestVideoStream(const TestVideo& video) : video_(video) {
        info_.width = video.width;
        info_.height = video.height;
        info_.frameCount = video.frameCount;
        info_.frameRate = video.frameRate;
        info_.length = static_cast<double>(video.frameCount) / video.frameRate;
        if (video.audioChannels > 0) {
            info_.audioTrackCount = 1;
            info_.audioChannels = video.audioChannels;
            info_.audioSampleRate = video.audioSampleRate;
        }
    }

    const VideoInfo& info() const override { return info_; }

    // The order of the checks matters: a broken stream stays Pending, then comes the end, then
    // frames not yet decoded. An index held back by decodedFrames therefore neither counts as
    // handed out nor triggers the failure.
    FrameRead readFrame(std::int64_t index, Texture2D& target) override {
        if (!error_.empty())
            return FrameRead::Pending;
        if (index < 0 || index >= video_.frameCount)
            return FrameRead::End;
        if (video_.decodedFrames >= 0 && index >= video_.decodedFrames)
            return FrameRead::Pending;
        // Counts successful reads, not indices, so rereading a frame counts again. With
        // failAfterFrames at 3, three reads are written and the fourth sets the error.
        if (video_.failAfterFrames >= 0 && handedOut_ >= video_.failAfterFrames) {
            error_ = video_.failure;
            return FrameRead::Pending;
        }
        if (target.width() != info_.width || target.height() != info_.height)
            target.resize(info_.width, info_.height);
        target.fill(TestMediaBackend::frameColor(index));
        ++handedOut_;
        return FrameRead::Written;
    }

    // Every channel gets the same half-amplitude tone. audioPosition_ carries over between calls,
    // so consecutive reads join without a jump in phase; the tone does not stop at the video's
    // length.
    std::size_t readAudio(int track, std::span<float> out) override {
        if (track != 0 || info_.audioChannels <= 0)
            return 0;
        const auto channels = static_cast<std::size_t>(info_.audioChannels);
        const std::size_t frames = out.size() / channels;
        const double step = 2.0 * std::numbers::pi * video_.toneFrequency / info_.audioSampleRate;
        for (std::size_t f = 0; f < frames; ++f) {
            const auto value =
                static_cast<float>(0.5 * std::sin(step * static_cast<double>(audioPosition_++)));
            for (std::size_t c = 0; c < channels; ++c)
                out[f * channels + c] = value;
        }
        return frames;
    }

    void seek(std::int64_t index) override {
        // Moves only the sound, as frames are requested by index. Index 5 at 10 frames a second
        // and 8000 Hz lands on sample frame 4000.
        audioPosition_ =
            std::llround(static_cast<double>(index) / info_.frameRate * info_.audioSampleRate);
    }

    std::string error() const override { return error_; }

  private:
    TestVideo video_;
    VideoInfo info_;
    std::int64_t handedOut_ = 0;
    std::int64_t audioPosition_ = 0;
    std::string error_;
};

class TestVoice : public AudioVoice {
  public:
    explicit TestVoice(std::shared_ptr<TestVoiceLog> log) : log_(std::move(log)) {}

    // A new clip stops and rewinds the voice but keeps volume, mute, loop and the streamed
    // samples.
    void setClip(std::shared_ptr<const AudioClip> clip) override {
        log_->clip = std::move(clip);
        log_->playing = false;
        log_->position = 0;
    }
    void play() override { log_->playing = true; }
    void pause() override { log_->playing = false; }
    void stop() override {
        log_->playing = false;
        log_->position = 0;
    }
    void setPosition(std::int64_t frame) override { log_->position = frame; }
    void setVolume(float volume) override { log_->volume = volume; }
    void setMute(bool mute) override { log_->mute = mute; }
    void setLoop(bool loop) override { log_->loop = loop; }
    void pushStream(std::span<const float> samples, int, int) override {
        log_->streamed.insert(log_->streamed.end(), samples.begin(), samples.end());
    }

  private:
    std::shared_ptr<TestVoiceLog> log_;
};

}  // namespace

// The colours repeat after 256 frames: index 300 gives i = 44 and the bytes 44, 211, 92.
Color TestMediaBackend::frameColor(std::int64_t index) {
    const auto i = static_cast<int>(index % 256);
    return Color::FromBytes(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                            static_cast<std::uint8_t>((i * 37) % 256));
}

void TestMediaBackend::prepare(const std::string& url, PrepareDone done) {
    ++prepareCount_;
    const auto found = videos_.find(url);
    if (found == videos_.end()) {
        queue_.post(
            [done = std::move(done), url] { done(nullptr, "no video at \"" + url + "\""); });
        return;
    }
    // The posted callback carries its own copy, so a later addVideo for the same URL does not
    // alter this answer.
    const TestVideo video = found->second;
    queue_.post(
        [done = std::move(done), video] { done(std::make_unique<TestVideoStream>(video), {}); });
}

std::shared_ptr<AudioClip> TestMediaBackend::decodeAudioClip(std::span<const std::uint8_t> bytes,
                                                             AudioFormat, const std::string& name,
                                                             std::string& error) {
    if (bytes.empty()) {
        error = "empty sound";
        return nullptr;
    }
    auto clip = AudioClip::create(name, static_cast<std::int64_t>(bytes.size()), 1, 8000);
    std::vector<float> samples;
    samples.reserve(bytes.size());
    // Centres the unsigned byte on zero: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
    for (const std::uint8_t b : bytes)
        samples.push_back((static_cast<float>(b) - 128.0f) / 128.0f);
    clip->setData(samples);
    return clip;
}

std::unique_ptr<AudioVoice> TestMediaBackend::createVoice() {
    auto log = std::make_shared<TestVoiceLog>();
    voices_.push_back(log);
    return std::make_unique<TestVoice>(std::move(log));
}

}  // namespace korvel
