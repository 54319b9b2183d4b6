/*
 * Converts decoded sound to interleaved floats through one libswresample context, built at the
 * first frame and rebuilt when the input format changes. convert configures the context and then
 * collects its output; drain collects the delayed tail after the last convert. reset frees the
 * context, so the next convert starts without old samples.
 */
#include "platform/ffmpeg/pcm_resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "platform/ffmpeg/media_error.h"

namespace korvel {

PcmResampler::~PcmResampler() {
    swr_free(&context_);
}

void PcmResampler::configure(const AVFrame& frame) {
    const AVChannelLayout& layout = frame.ch_layout;
    // Layouts with equal channel counts can still place them differently, so the mask is compared
    // too; 0 stands for a layout without a native mask.
    const unsigned long long mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    if (context_ && frame.sample_rate == inputRate_ && frame.format == inputFormat_ &&
        layout.nb_channels == inputChannels_ && mask == inputMask_)
        return;
    swr_free(&context_);
    if (frame.sample_rate <= 0 || layout.nb_channels <= 0)
        throw MediaError("sound without rate or channels");

    // An unspecified layout carries only a count, so FFmpeg's default for that count is assumed,
    // such as stereo for 2.
    AVChannelLayout input{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, layout.nb_channels);
    else if (av_channel_layout_copy(&input, &layout) < 0)
        throw MediaError("out of memory");
    AVChannelLayout output{};
    av_channel_layout_default(&output, output_.channels);
    int result = swr_alloc_set_opts2(&context_, &output, AV_SAMPLE_FMT_FLT, output_.sampleRate,
                                     &input, static_cast<AVSampleFormat>(frame.format),
                                     frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    if (result >= 0)
        result = swr_init(context_);
    if (result < 0) {
        // The freed context is null again, so the next frame attempts a new setup instead of using
        // a half-built one.
        swr_free(&context_);
        throw MediaError("cannot convert this sound: " + ffmpegErrorText(result));
    }
    inputRate_ = frame.sample_rate;
    inputFormat_ = frame.format;
    inputChannels_ = layout.nb_channels;
    inputMask_ = mask;
}

void PcmResampler::convert(const AVFrame& frame, std::vector<float>& out) {
    configure(frame);
    receive(frame.extended_data, frame.nb_samples, out);
}

void PcmResampler::drain(std::vector<float>& out) {
    if (context_)
        receive(nullptr, 0, out);
}

void PcmResampler::reset() {
    swr_free(&context_);
}

void PcmResampler::receive(const std::uint8_t* const* input, int inputFrames,
                           std::vector<float>& out) {
    // This is an upper bound that includes samples still buffered. If it is 1040 for stereo, `out`
    // grows by 2080 floats, and 1024 frames produced cut that back to 2048.
    const int capacity = swr_get_out_samples(context_, inputFrames);
    if (capacity <= 0)
        return;
    const std::size_t channels = static_cast<std::size_t>(output_.channels);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(capacity) * channels);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int produced = swr_convert(context_, &target, capacity,
                                     const_cast<const std::uint8_t**>(input), inputFrames);
    if (produced < 0) {
        // What `out` held before the call survives a failure.
        out.resize(start);
        throw MediaError("sound conversion failed: " + ffmpegErrorText(produced));
    }
    out.resize(start + static_cast<std::size_t>(produced) * channels);
}

}  // namespace korvel
