#include "platform/ffmpeg/rgba_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg/media_error.h"

namespace korvel {

RgbaConverter::~RgbaConverter() {
    sws_freeContext(context_);
}

void RgbaConverter::convert(const AVFrame& frame, std::vector<std::uint8_t>& out) {
    const int width = frame.width;
    const int height = frame.height;
    context_ = sws_getCachedContext(context_, width, height,
                                    static_cast<AVPixelFormat>(frame.format), width, height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_)
        throw MediaError("unsupported picture format");
    const int stride = width * 4;
    out.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    // Writing from the last row upwards with a negative stride flips the picture.
    std::uint8_t* planes[4] = {out.data() + static_cast<std::size_t>(stride) * (height - 1),
                               nullptr, nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    const int rows = sws_scale(context_, frame.data, frame.linesize, 0, height, planes, strides);
    if (rows != height)
        throw MediaError("picture conversion failed");
}

}  // namespace korvel
