#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace korvel {

class AudioClip;
class Texture2D;

// What an opened video is, as known once it is prepared.
struct VideoInfo {
    int width = 0;
    int height = 0;
    // Seconds.
    double length = 0.0;
    std::int64_t frameCount = 0;
    // Frames a second; frame i covers [i / frameRate, (i + 1) / frameRate).
    double frameRate = 0.0;
    int audioTrackCount = 0;
    int audioChannels = 0;
    int audioSampleRate = 0;
};

// Answer of VideoStream::readFrame.
enum class FrameRead {
    Written,  // the frame (or the last decoded one before it) is in the texture
    Pending,  // not decoded yet; the texture is unchanged
    End,      // the stream ended before that frame: the video is over
};

// One opened video. The engine's VideoPlayer owns it and calls it on the main thread only, at
// engine time: it asks for the frame of its clock and for the audio of each elapsed interval.
// An implementation decodes ahead on its own threads; none of these calls may block on decoding.
class VideoStream {
  public:
    virtual ~VideoStream() = default;

    virtual const VideoInfo& info() const = 0;
    // Writes frame `index` (0 .. frameCount - 1) into `target`, resizing it to the video's size
    // if needed. Frames before `index` that were never asked for are skipped. The caller raises
    // the texture's version.
    virtual FrameRead readFrame(std::int64_t index, Texture2D& target) = 0;
    // Interleaved float samples (info().audioChannels a frame) of audio track `track`, in order
    // from the last seek; fills as much of `out` as is decoded and returns the number of sample
    // frames written.
    virtual std::size_t readAudio(int track, std::span<float> out) = 0;
    // Playback jumps to frame `index`; decoding restarts there.
    virtual void seek(std::int64_t index) = 0;
    // Non-empty once decoding failed after the stream was prepared (a broken or stalled
    // stream); the stream gives no frame after that.
    virtual std::string error() const = 0;
};

enum class AudioFormat { Unknown, Mpeg, OggVorbis, Wav };

// Where an AudioSource's sound goes: one voice of the audio output. Called on the main thread.
class AudioVoice {
  public:
    virtual ~AudioVoice() = default;

    // A new clip stops and rewinds the voice.
    virtual void setClip(std::shared_ptr<const AudioClip> clip) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and rewinds.
    virtual void stop() = 0;
    // Position in sample frames of the clip.
    virtual void setPosition(std::int64_t frame) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setMute(bool mute) = 0;
    virtual void setLoop(bool loop) = 0;
    // Sound that arrives while it plays (a video's track), interleaved at `channels` and
    // `sampleRate`; it plays at once, whatever the clip does, with the voice's volume and mute.
    virtual void pushStream(std::span<const float> samples, int channels, int sampleRate) = 0;
};

// Decoder of videos and sounds and maker of audio voices, found by the engine's media components
// as a service of the World (`world.service<MediaBackend>()`). The real backend uses FFmpeg and
// SDL2; tests use a deterministic one.
class MediaBackend {
  public:
    virtual ~MediaBackend() = default;

    // Exactly one of `stream` (non-null) or `error` (non-empty) is set.
    using PrepareDone = std::function<void(std::unique_ptr<VideoStream> stream, std::string error)>;

    // Starts opening `url` and returns at once. `done` is called exactly once, on the main
    // thread through the world's main-thread queue, never within this call. A caller that went
    // away meanwhile simply ignores the result.
    virtual void prepare(const std::string& url, PrepareDone done) = 0;

    // Decodes a whole sound file in memory into a clip named `name`. Returns null and sets
    // `error` when the bytes cannot be decoded. Safe to call from any thread.
    virtual std::shared_ptr<AudioClip> decodeAudioClip(std::span<const std::uint8_t> bytes,
                                                       AudioFormat format, const std::string& name,
                                                       std::string& error) = 0;

    // A voice of the audio output, or null when the backend plays no sound.
    virtual std::unique_ptr<AudioVoice> createVoice() = 0;
};

}  // namespace korvel
