#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/media/media_backend.h"

namespace korvel {

class MainThreadQueue;

// A video the deterministic backend plays: fixed size, frame count and rate; frame i is a solid
// colour (TestMediaBackend::frameColor). The sound, when there is one, is a sine tone.
struct TestVideo {
    int width = 4;
    int height = 4;
    std::int64_t frameCount = 10;
    double frameRate = 10.0;
    int audioChannels = 0;  // 0: no sound track
    int audioSampleRate = 8000;
    float toneFrequency = 440.0f;
    // Only frames below this index are ever decoded (a stream that starves); -1: all.
    std::int64_t decodedFrames = -1;
    // After this many frames handed out the stream breaks with `failure`; -1: never.
    std::int64_t failAfterFrames = -1;
    std::string failure = "connection lost";
};

// What was done with one voice the backend made, for tests of the audio path.
struct TestVoiceLog {
    std::shared_ptr<const AudioClip> clip;
    bool playing = false;
    float volume = 1.0f;
    bool mute = false;
    bool loop = false;
    std::int64_t position = 0;
    std::vector<float> streamed;
};

// Deterministic MediaBackend: no decoding and no clock of its own. Videos are described by URL
// in advance; prepare answers through the main-thread queue in the next drain, with an error
// for an unknown URL. Sound "files" are raw 8-bit unsigned mono samples at 8 kHz.
class TestMediaBackend : public MediaBackend {
  public:
    explicit TestMediaBackend(MainThreadQueue& queue) : queue_(queue) {}

    void addVideo(std::string url, TestVideo video) { videos_[std::move(url)] = video; }
    // Prepare requests made so far.
    int prepareCount() const { return prepareCount_; }
    const std::vector<std::shared_ptr<TestVoiceLog>>& voices() const { return voices_; }

    static Color frameColor(std::int64_t index);

    void prepare(const std::string& url, PrepareDone done) override;
    std::shared_ptr<AudioClip> decodeAudioClip(std::span<const std::uint8_t> bytes,
                                               AudioFormat format, const std::string& name,
                                               std::string& error) override;
    std::unique_ptr<AudioVoice> createVoice() override;

  private:
    MainThreadQueue& queue_;
    std::map<std::string, TestVideo> videos_;
    int prepareCount_ = 0;
    std::vector<std::shared_ptr<TestVoiceLog>> voices_;
};

}  // namespace korvel
