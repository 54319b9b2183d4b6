#include "platform/ffmpeg/sound_file_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

#include "platform/ffmpeg/ffmpeg_input.h"
#include "platform/ffmpeg/media_error.h"
#include "platform/ffmpeg/pcm_resampler.h"
#include "platform/ffmpeg/stream_decoder.h"

namespace korvel {
namespace {

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

void decodeAll(FfmpegInput& input, PcmResampler& resampler, double maxSeconds, PcmBuffer& pcm) {
    AVFormatContext* container = input.context();
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        throw MediaError("no sound in this file");
    StreamDecoder decoder(container, index, 1);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet)
        throw MediaError("out of memory");

    const auto limit = static_cast<std::size_t>(maxSeconds * pcm.format.sampleRate) *
                       static_cast<std::size_t>(pcm.format.channels);
    const auto onFrame = [&](const AVFrame& frame) {
        resampler.convert(frame, pcm.samples);
        if (pcm.samples.size() > limit)
            throw MediaError("sound longer than " + std::to_string(static_cast<int>(maxSeconds)) +
                             " s");
    };
    for (;;) {
        input.armTimeout();
        const int read = av_read_frame(container, packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            throw MediaError("cannot read the sound: " + input.describe(read));
        if (packet->stream_index == index)
            decoder.decode(packet.get(), onFrame);
        av_packet_unref(packet.get());
    }
    decoder.decode(nullptr, onFrame);
    resampler.drain(pcm.samples);
    if (pcm.samples.empty())
        throw MediaError("no sound could be decoded");
}

}  // namespace

DecodedAudio SoundFileDecoder::decode(std::span<const std::uint8_t> bytes) const {
    DecodedAudio result;
    result.pcm.format = format_;
    try {
        FfmpegInput input(bytes);
        PcmResampler resampler(format_);
        decodeAll(input, resampler, maxSeconds_, result.pcm);
    } catch (const MediaError& e) {
        result.pcm.samples.clear();
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.pcm.samples.clear();
        result.error = "out of memory";
    }
    return result;
}

}  // namespace korvel
