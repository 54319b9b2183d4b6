#pragma once

#include <functional>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace korvel {

// The opened decoder of one stream of a container. The constructor throws MediaError.
class StreamDecoder {
  public:
    using FrameHandler = std::function<void(const AVFrame&)>;

    // `threads` 0 lets FFmpeg choose from the number of cores.
    StreamDecoder(AVFormatContext* container, int streamIndex, int threads = 0);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    AVCodecContext* context() const { return context_; }
    int streamIndex() const { return streamIndex_; }

    // Feeds one packet (null drains the decoder at the end of the stream) and hands each frame
    // it completes to `onFrame`. A packet the decoder rejects is skipped; returns false then.
    bool decode(const AVPacket* packet, const FrameHandler& onFrame);
    // Forgets buffered frames, after a seek.
    void flush();

  private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    int streamIndex_;
};

}  // namespace korvel
