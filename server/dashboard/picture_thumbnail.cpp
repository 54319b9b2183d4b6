/*
 * Decodes a PNG, shrinks it to fit a square of kMaxSide and encodes it again, giving nullopt at
 * the first step that fails.
 */
#include "dashboard/picture_thumbnail.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace korvel::server {

std::optional<std::string> PictureThumbnail::make(std::string_view png, std::int64_t width,
                                                  std::int64_t height) {
    // Checked on the given sizes before any decoding, since decoding is what takes the memory.
    if (width <= 0 || height <= 0 || width * height > kMaxPixels)
        return std::nullopt;
    const cv::Mat bytes(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data()));
    const cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_COLOR);
    if (picture.empty())
        return std::nullopt;
    // A 1080 by 1920 picture gets 240 / 1920 = 0.125 and becomes 135 by 240; a smaller one keeps
    // 1.0. The sides are held to at least 1 because a very thin picture would otherwise round down
    // to 0.
    const double scale =
        std::min(1.0, double(kMaxSide) / double(std::max(picture.cols, picture.rows)));
    cv::Mat small;
    cv::resize(
        picture, small,
        cv::Size(std::max(1, int(picture.cols * scale)), std::max(1, int(picture.rows * scale))), 0,
        0, cv::INTER_AREA);
    std::vector<unsigned char> out;
    if (!cv::imencode(".png", small, out))
        return std::nullopt;
    return std::string(out.begin(), out.end());
}

}  // namespace korvel::server
