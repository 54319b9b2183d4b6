/*
 * Rotates camera pictures by a quarter turn, moving whole pixels whose size follows from the
 * format. A turned picture has width and height exchanged and rows packed without padding.
 */
#include "platform/camera_image_turn.h"

#include <algorithm>

namespace korvel {

int cameraBytesPerPixel(CameraPixelFormat format) {
    switch (format) {
        case CameraPixelFormat::RGB888:
            return 3;
        case CameraPixelFormat::RGBA8888:
            return 4;
        case CameraPixelFormat::GRAYSCALE:
            return 1;
        case CameraPixelFormat::UNKNOWN_FORMAT:
            break;
    }
    return 0;
}

CameraImage turnedCounterClockwise(const CameraImage& upright) {
    const int bpp = cameraBytesPerPixel(upright.format);
    const int w = upright.width;
    const int h = upright.height;
    // The last row needs only its pixels, not a full stride: 4 by 3 in RGB888 with stride 16 needs
    // 16 * 2 + 12 = 44 bytes.
    if (bpp == 0 || w <= 0 || h <= 0 || upright.stride < w * bpp ||
        upright.pixels.size() <
            static_cast<std::size_t>(upright.stride) * (h - 1) + static_cast<std::size_t>(w) * bpp)
        return upright;
    CameraImage turned;
    turned.format = upright.format;
    turned.width = h;
    turned.height = w;
    turned.stride = h * bpp;
    turned.pixels.resize(static_cast<std::size_t>(turned.stride) * w);
    for (int row = 0; row < w; ++row) {
        // The turned picture's row `row` is the upright picture's column w - 1 - row, read top
        // to bottom.
        const int column = w - 1 - row;
        std::uint8_t* out = turned.pixels.data() + static_cast<std::size_t>(row) * turned.stride;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = upright.pixels.data() +
                                     static_cast<std::size_t>(y) * upright.stride +
                                     static_cast<std::size_t>(column) * bpp;
            std::copy_n(in, bpp, out + static_cast<std::size_t>(y) * bpp);
        }
    }
    return turned;
}

}  // namespace korvel
