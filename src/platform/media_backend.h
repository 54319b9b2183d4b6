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

// One opened video. The engine's VideoPlayer owns it and calls it on the main thread only, at
// engine time: it asks for the frame of its clock and for the audio of each elapsed interval.
// An implementation decodes ahead on its own threads; none of these calls may block on decoding.
class VideoStream {
  public:
    virtual ~VideoStream() = default;

    virtual const VideoInfo& info() const = 0;
    // Writes frame `index` (0 .. frameCount - 1) into `target`, resizing it to the video's size
    // if needed, and returns true; false when that frame is not decoded yet (the player then
    // keeps showing the previous one). The caller raises the texture's version.
    virtual bool readFrame(std::int64_t index, Texture2D& target) = 0;
    // Interleaved float samples (info().audioChannels a frame) of audio track `track` starting at
    // sample frame `startFrame`; fills as much of `out` as is decoded and returns the number of
    // sample frames written (fewer at the end of the track).
    virtual std::size_t readAudio(int track, std::int64_t startFrame, std::span<float> out) = 0;
    // Playback jumps to frame `index`; decoding restarts there.
    virtual void seek(std::int64_t index) = 0;
};

enum class AudioFormat { Unknown, Mpeg, OggVorbis, Wav };

// Decoder of videos and sounds, installed on the World by the host (World::setMediaBackend).
// The real backend uses FFmpeg; tests use a deterministic one.
class MediaBackend {
  public:
    virtual ~MediaBackend() = default;

    // Exactly one of `stream` (non-null) or `error` (non-empty) is set.
    using PrepareDone = std::function<void(std::unique_ptr<VideoStream> stream, std::string error)>;

    // Starts opening `url` (http(s) or file path) and returns at once. `done` is called exactly
    // once, on the main thread through the world's main-thread queue, never within this call.
    // A caller that went away meanwhile simply ignores the result.
    virtual void prepare(const std::string& url, PrepareDone done) = 0;

    // Decodes a whole sound file in memory into a clip named `name`. Returns null and sets
    // `error` when the bytes cannot be decoded. Safe to call from any thread.
    virtual std::shared_ptr<AudioClip> decodeAudioClip(std::span<const std::uint8_t> bytes,
                                                       AudioFormat format,
                                                       const std::string& name,
                                                       std::string& error) = 0;
};

}  // namespace korvel
