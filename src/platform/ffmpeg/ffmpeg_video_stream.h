#pragma once

#include <memory>
#include <vector>

#include "engine/media/media_backend.h"
#include "platform/ffmpeg/video_decoder.h"

namespace korvel {

class DecoderSignal;

// A prepared VideoDecoder seen as the engine's VideoStream: the player takes pictures from the
// decoder's queue at its own clock and the sound from the decoder's PcmStream.
class FfmpegVideoStream : public VideoStream {
  public:
    // `decoder` is Ready; `audio` is the stream it decodes its sound into, or null.
    FfmpegVideoStream(std::shared_ptr<VideoDecoder> decoder, std::shared_ptr<DecoderSignal> signal,
                      std::shared_ptr<PcmStream> audio);

    const VideoInfo& info() const override { return info_; }
    FrameRead readFrame(std::int64_t index, Texture2D& target) override;
    std::size_t readAudio(int track, std::span<float> out) override;
    void seek(std::int64_t index) override;
    std::string error() const override;

  private:
    FrameRead writeHeld(Texture2D& target);
    void write(int width, int height, std::vector<std::uint8_t> pixels, Texture2D& target);

    std::shared_ptr<VideoDecoder> decoder_;
    std::shared_ptr<DecoderSignal> signal_;
    std::shared_ptr<PcmStream> audio_;
    VideoInfo info_;
    // The last picture taken from the queue, not shown yet: the one asked for was not decoded.
    std::vector<std::uint8_t> held_;
    FrameStamp heldStamp_;
    int heldWidth_ = 0;
    int heldHeight_ = 0;
    bool hasHeld_ = false;
    bool shownSinceSeek_ = false;
};

}  // namespace korvel
