/*
 * Turns decoded pictures into bottom-up RGBA8 through one swscale context, kept while the picture
 * size and pixel format stay the same. convert configures that context and then wraps the caller's
 * vector in a temporary AVFrame, so that swscale writes straight into it.
 */
#include "platform/ffmpeg/rgba_converter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg/media_error.h"

namespace korvel {
namespace {

// The pixels belong to the caller's vector; FFmpeg only borrows them.
void keepPixels(void*, std::uint8_t*) {}

}  // namespace

RgbaConverter::~RgbaConverter() {
    sws_freeContext(context_);
}

void RgbaConverter::configure(const AVFrame& frame) {
    if (context_ && frame.width == width_ && frame.height == height_ && frame.format == format_)
        return;
    sws_freeContext(context_);
    context_ = sws_alloc_context();
    if (!context_)
        throw MediaError("out of memory");
    // Source and destination sizes are equal, so only the pixel format changes. The settings go in
    // as options because sws_getContext has no parameter for the thread count.
    av_opt_set_int(context_, "srcw", frame.width, 0);
    av_opt_set_int(context_, "srch", frame.height, 0);
    av_opt_set_int(context_, "src_format", frame.format, 0);
    av_opt_set_int(context_, "dstw", frame.width, 0);
    av_opt_set_int(context_, "dsth", frame.height, 0);
    av_opt_set_int(context_, "dst_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(context_, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(context_, "threads", threads_, 0);
    if (sws_init_context(context_, nullptr, nullptr) < 0) {
        sws_freeContext(context_);
        // Left dangling, the pointer would be freed again by the next configure or the destructor.
        context_ = nullptr;
        throw MediaError("unsupported picture format");
    }
    width_ = frame.width;
    height_ = frame.height;
    format_ = frame.format;
}

void RgbaConverter::convert(const AVFrame& frame, std::vector<std::uint8_t>& out) {
    configure(frame);
    const int stride = frame.width * 4;
    const std::size_t size =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(frame.height);
    out.resize(size);
    AVFrame* target = av_frame_alloc();
    if (!target)
        throw MediaError("out of memory");
    // The buffer reference tells swscale that the frame already has memory; a frame without
    // buffers would get its own, and `out` would not be filled. Freeing the frame drops only this
    // reference, not the pixels.
    target->buf[0] = av_buffer_create(out.data(), size, &keepPixels, nullptr, 0);
    if (!target->buf[0]) {
        av_frame_free(&target);
        throw MediaError("out of memory");
    }
    target->width = frame.width;
    target->height = frame.height;
    target->format = AV_PIX_FMT_RGBA;
    // Writing from the last row upwards with a negative stride flips the picture.
    target->data[0] = out.data() + static_cast<std::size_t>(stride) * (frame.height - 1);
    // For 640x360 the stride is 2560: the top row goes to byte 919040, each next row 2560 lower,
    // and the bottom row to byte 0.
    target->linesize[0] = -stride;
    const int result = sws_scale_frame(context_, target, &frame);
    av_frame_free(&target);
    if (result < 0)
        throw MediaError("picture conversion failed: " + ffmpegErrorText(result));
}

}  // namespace korvel
