/*
 * Owns the codec context and one reusable frame for a single container stream. The constructor
 * either leaves both ready or frees them and throws. decode runs FFmpeg's send and receive cycle
 * for each packet, and flush belongs after a container seek, before the next packet is sent.
 */
#include "platform/ffmpeg/stream_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/ffmpeg/media_error.h"
#include "platform/ffmpeg/video_limits.h"

namespace korvel {

StreamDecoder::StreamDecoder(AVFormatContext* container, int streamIndex, int threads)
    : streamIndex_(streamIndex) {
    const AVStream* stream = container->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("no decoder for ") +
                         avcodec_get_name(stream->codecpar->codec_id));
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    // The destructor does not run when a constructor throws, so both are freed here; the free
    // functions accept null.
    if (!context_ || !frame_) {
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
        throw MediaError("out of memory");
    }
    int result = avcodec_parameters_to_context(context_, stream->codecpar);
    if (result >= 0) {
        // These fields must be set before avcodec_open2, which sets up the decoder's threads from
        // them.
        context_->pkt_timebase = stream->time_base;
        context_->thread_count = threads;
        context_->max_pixels = kMaxVideoFramePixels;
        result = avcodec_open2(context_, codec, nullptr);
    }
    if (result < 0) {
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
        throw MediaError(std::string("cannot open the ") + codec->name +
                         " decoder: " + ffmpegErrorText(result));
    }
}

StreamDecoder::~StreamDecoder() {
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool StreamDecoder::decode(const AVPacket* packet, const FrameHandler& onFrame) {
    const int sent = avcodec_send_packet(context_, packet);
    // AVERROR_EOF means the decoder was already told to drain, not that it rejected a packet.
    if (sent < 0 && sent != AVERROR_EOF)
        return false;
    // One packet may complete no frame or several; emptying the decoder lets it accept the next
    // packet.
    for (;;) {
        const int received = avcodec_receive_frame(context_, frame_);
        if (received < 0)
            break;
        // The frame is valid only during this call, so a handler that keeps the picture must take
        // its own reference.
        onFrame(*frame_);
        av_frame_unref(frame_);
    }
    return true;
}

void StreamDecoder::flush() {
    // This also lets a decoder that was drained with a null packet accept packets again.
    avcodec_flush_buffers(context_);
}

}  // namespace korvel
