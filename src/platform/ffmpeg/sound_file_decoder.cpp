/*
 * Decodes a complete sound file held in memory into float samples of one format. decodeAll sends
 * the packets of the best audio stream through a StreamDecoder and a PcmResampler into a single
 * growing buffer, and two checks then warn when the file holds less sound than it declares. Inner
 * steps report failure by throwing; SoundFileDecoder::decode turns MediaError and memory
 * exhaustion into an error text with no samples.
 */
#include "platform/ffmpeg/sound_file_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "platform/ffmpeg/ffmpeg_input.h"
#include "platform/ffmpeg/media_error.h"
#include "platform/ffmpeg/pcm_resampler.h"
#include "platform/ffmpeg/stream_decoder.h"

namespace korvel {
namespace {

// Frees the packet also when decodeAll leaves by an exception.
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// A file cut short (an interrupted download) still plays what it holds; its header tells the
// length it should have.
void warnWhenCutShort(const AVStream& stream, const PcmBuffer& pcm) {
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0)
        return;
    const double declared = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    const double decoded = static_cast<double>(pcm.samples.size()) /
                           (static_cast<double>(pcm.format.channels) * pcm.format.sampleRate);
    // The slack is 2% of the declared length but at least 0.1 s. For 60 s that is 1.2 s, so 58.5 s
    // decoded gives a warning and 59 s does not.
    if (decoded + std::max(0.1, declared * 0.02) < declared)
        log::warning("the sound file ends early: " + std::to_string(std::lround(decoded * 1000)) +
                     " ms of the " + std::to_string(std::lround(declared * 1000)) +
                     " ms it announces");
}

// A WAV file's header gives the bytes of its sound; FFmpeg reads a shorter file without a word.
void warnWhenWavCutShort(std::span<const std::uint8_t> bytes) {
    const auto word = [&](std::size_t at) {
        // The bytes are little-endian. Widening each one before the shift keeps a high top byte
        // from overflowing int.
        return static_cast<std::uint32_t>(bytes[at]) |
               static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    const auto tag = [&](std::size_t at, const char* name) {
        return std::equal(name, name + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (bytes.size() < 12 || !tag(0, "RIFF") || !tag(8, "WAVE"))
        return;
    // Chunks follow the 12 byte RIFF header, each with a 4 byte tag and a 4 byte size before its
    // contents. The loop bound keeps both fields inside `bytes`.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint64_t size = word(at + 4);
        if (tag(at, "data")) {
            const std::uint64_t held = bytes.size() - (at + 8);
            if (size > held)
                log::warning("the sound file ends early: " + std::to_string(held) + " of the " +
                             std::to_string(size) + " bytes of sound it announces");
            return;
        }
        // Chunks are padded to an even length: one of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
}

void decodeAll(FfmpegInput& input, PcmResampler& resampler, double maxSeconds, PcmBuffer& pcm) {
    AVFormatContext* container = input.context();
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        throw MediaError("no sound in this file");
    StreamDecoder decoder(container, index, 1);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet)
        throw MediaError("out of memory");

    // The limit counts floats, not frames: 600 s at 48000 Hz in stereo gives 57600000.
    const auto limit = static_cast<std::size_t>(maxSeconds * pcm.format.sampleRate) *
                       static_cast<std::size_t>(pcm.format.channels);
    const auto onFrame = [&](const AVFrame& frame) {
        resampler.convert(frame, pcm.samples);
        // Checking after each frame stops an overlong sound early, before the rest of it is
        // decoded into memory.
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
        // Each read hands over a new packet reference, so packets of other streams are released
        // here too.
        av_packet_unref(packet.get());
    }
    // The decoder is drained first, because its last frames still pass through the resampler,
    // whose own tail must come at the very end.
    decoder.decode(nullptr, onFrame);
    resampler.drain(pcm.samples);
    if (pcm.samples.empty())
        throw MediaError("no sound could be decoded");
    warnWhenCutShort(*container->streams[index], pcm);
}

}  // namespace

DecodedAudio SoundFileDecoder::decode(std::span<const std::uint8_t> bytes) const {
    DecodedAudio result;
    result.pcm.format = format_;
    try {
        FfmpegInput input(bytes);
        PcmResampler resampler(format_);
        decodeAll(input, resampler, maxSeconds_, result.pcm);
        warnWhenWavCutShort(bytes);
    } catch (const MediaError& e) {
        // Samples decoded before the failure are dropped, so a result with an error holds no
        // partial sound.
        result.pcm.samples.clear();
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.pcm.samples.clear();
        result.error = "out of memory";
    }
    return result;
}

}  // namespace korvel
