/*
 * Builds synthetic camera pictures with a known card in them. cardPicture draws the card, and
 * cameraFrameWithCard warps it onto four screen corners in an upright picture, then turns that
 * into the landscape frame a camera delivers. Points therefore go from screen pixels to upright
 * pixels to frame pixels, and the two sizes swap on the last step.
 */
#include "screens/card_frame.h"

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace korvel::testing {

CameraImage cameraFrameWithCard(const std::vector<std::uint8_t>& card, int cardWidth,
                                int cardHeight, const std::array<Vector3, 4>& screenCorners,
                                Vector2 screenSize, int frameWidth, int frameHeight, int padding) {
    // The upright picture the screen shows: as wide as the frame is high.
    const int W = frameHeight;
    const int H = frameWidth;
    cv::Mat upright(H, W, CV_8UC3, cv::Scalar(96, 100, 104));
    const float scale = static_cast<float>(W) / screenSize.x;
    // This is negative when the scaled screen is taller than the picture, and then the same amount
    // is cut off above and below. With a 640 x 480 frame and a 960 x 1600 screen, the scale is 480
    // / 960 = 0.5, the screen becomes 800 high and top is (640 - 800) / 2 = -80.
    const float top = (H - screenSize.y * scale) * 0.5f;
    std::array<cv::Point2f, 4> to;
    for (std::size_t i = 0; i < 4; ++i) {
        // Screen y grows upwards while picture rows grow downwards, hence the subtraction.
        to[i] = {screenCorners[i].x * scale, top + (screenSize.y - screenCorners[i].y) * scale};
    }
    // The order must match screenCorners, top-left, top-right, bottom-left, bottom-right, or the
    // card comes out twisted.
    const std::array<cv::Point2f, 4> from{
        {{0, 0},
         {static_cast<float>(cardWidth), 0},
         {0, static_cast<float>(cardHeight)},
         {static_cast<float>(cardWidth), static_cast<float>(cardHeight)}}};
    // The matrix wraps the caller's pixels without copying them. Its constructor wants a non-const
    // pointer, and the warp only reads from it.
    const cv::Mat cardMat(cardHeight, cardWidth, CV_8UC3, const_cast<std::uint8_t*>(card.data()));
    // BORDER_TRANSPARENT leaves the pixels outside the card as they are, which keeps the grey
    // background.
    cv::warpPerspective(cardMat, upright, cv::getPerspectiveTransform(from.data(), to.data()),
                        upright.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    cv::Mat landscape;
    cv::rotate(upright, landscape, cv::ROTATE_90_COUNTERCLOCKWISE);
    CameraImage image;
    image.format = CameraPixelFormat::RGB888;
    image.width = frameWidth;
    image.height = frameHeight;
    image.stride = frameWidth * 3 + padding;
    // The copy below writes only the picture part of each row, so the padding keeps 0xAB and a
    // reader that ignores the stride gets visibly wrong pixels.
    image.pixels.assign(static_cast<std::size_t>(image.stride) * frameHeight, 0xAB);
    for (int y = 0; y < frameHeight; ++y) {
        std::copy_n(landscape.ptr<std::uint8_t>(y), frameWidth * 3,
                    image.pixels.data() + static_cast<std::size_t>(y) * image.stride);
    }
    return image;
}

std::vector<std::uint8_t> cardPicture(int width, int height, const std::vector<TextLine>& lines,
                                      int pixelSize) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 255);
    drawTextRgb(rgb, width, height, width * 3, lines, pixelSize, 40);
    return rgb;
}

}  // namespace korvel::testing
