#pragma once

#include "platform/image_codec.h"

namespace korvel {

// ImageCodec of the desktop: PNG decoded by libpng, JPEG by libjpeg-turbo (both hardened against
// hostile files, unlike stb_image's decoders), PNG written by stb_image_write.
class PngJpegImageCodec : public ImageCodec {
  public:
    explicit PngJpegImageCodec(ImageLimits limits = {}) : limits_(limits) {}

    ImageInfo readInfo(std::span<const std::uint8_t> bytes) const override;
    DecodedImage decode(std::span<const std::uint8_t> bytes) const override;
    std::vector<std::uint8_t> encodePng(int width, int height,
                                        std::span<const std::uint8_t> rgba) const override;
    using ImageCodec::encodePng;

    const ImageLimits& limits() const { return limits_; }

  private:
    ImageLimits limits_;
};

}  // namespace korvel
