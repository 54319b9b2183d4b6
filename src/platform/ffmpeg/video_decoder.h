#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/pcm_stream.h"
#include "platform/ffmpeg/media_source.h"

struct AVFrame;
struct AVPacket;

namespace korvel {

class FfmpegInput;
class PcmResampler;
class RgbaConverter;
class StreamDecoder;

// What a video stream says about itself once it is open.
struct VideoStreamInfo {
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    std::int64_t frameCount = 0;
    double length = 0.0;  // seconds
    bool hasAudio = false;
};

// Where a decoded picture sits in the video.
struct FrameStamp {
    std::int64_t index = 0;   // frame number from the start of the file
    std::int64_t timeNs = 0;  // presentation time from the start of the file
};

struct VideoFrame {
    FrameStamp stamp;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // bottom row first
};

struct VideoDecoderOptions {
    MediaSource source;
    // The queue holds at most this many pictures and bytes (always at least two pictures).
    std::size_t maxQueuedFrames = 8;
    std::size_t maxQueuedBytes = std::size_t{96} << 20;
    // The sound track is decoded into this stream when it is set.
    std::shared_ptr<PcmStream> audio;
    int decoderThreads = 2;
    // Called on the decoder thread after the decoder became Ready or Failed, queued a picture or
    // reached the end of the stream; it must not call back into the decoder.
    std::function<void()> onProgress;
};

// Opens, demuxes and decodes a video on its own thread, and converts the pictures to RGBA on a
// second one (so that decoding the next picture overlaps converting the last), into a bounded
// queue; its sound goes into a PcmStream. A player loops by seeking back to the start.
// Failures, at opening or later, leave the decoder in the Failed state with a message. The
// consumer (one thread) takes pictures in order and may seek; a seek starts a new generation
// and drops every picture of the earlier one.
class VideoDecoder {
  public:
    enum class State { Opening, Ready, Failed };

    explicit VideoDecoder(VideoDecoderOptions options);
    // Stops the thread, aborting a read that waits on the network.
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    State state() const;
    // Meaningful once Ready.
    VideoStreamInfo info() const;
    std::string error() const;

    std::optional<FrameStamp> peek() const;
    std::optional<VideoFrame> pop();
    // The file was decoded to its end and every picture was taken.
    bool finished() const;
    std::size_t queued() const;

    // Hands back the pixels of a picture that was taken, so that the next picture reuses that
    // memory instead of a fresh allocation the size of a frame.
    void recycle(std::vector<std::uint8_t> pixels);

    void seek(std::int64_t timeNs);

  private:
    struct Streams;
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };
    // A decoded picture waiting for its conversion.
    struct RawPicture {
        std::unique_ptr<AVFrame, FrameFree> frame;
        FrameStamp stamp;
        int generation = 0;
    };

    void run();
    void decodeLoop(Streams& streams);
    bool waitForWork(Streams& streams);
    void seekTo(Streams& streams, std::int64_t timeNs);
    void seekFrom(Streams& streams, std::int64_t fromNs, std::int64_t targetNs);
    void dispatch(Streams& streams, const AVPacket* packet);
    void onPicture(Streams& streams, const AVFrame& frame);
    void queuePicture(Streams& streams, std::unique_ptr<AVFrame, FrameFree> picture,
                      std::int64_t timeNs);
    void onSound(Streams& streams, const AVFrame& frame);
    void endOfFile(Streams& streams);
    void publish(const VideoStreamInfo& info);
    void fail(const std::string& message);
    void progressed() const;
    std::size_t capacity() const;
    void convertLoop();
    bool convertOne(RgbaConverter& converter);

    VideoDecoderOptions options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::atomic<bool> stopping_{false};
    State state_ = State::Opening;
    VideoStreamInfo info_;
    std::string error_;
    std::deque<VideoFrame> frames_;
    std::deque<RawPicture> raw_;
    // The converter holds a picture taken from raw_ and not yet queued.
    bool converting_ = false;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::size_t frameBytes_ = 0;
    int generation_ = 0;
    bool seekPending_ = false;
    std::int64_t seekTarget_ = 0;
    bool endOfStream_ = false;
    std::thread thread_;
    std::thread converter_;
};

}  // namespace korvel
