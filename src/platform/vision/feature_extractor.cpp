/*
 * Runs OpenCV's ORB detector over a grey picture and copies the outcome into the program's own
 * `FeatureSet`. The detector is configured once, in the constructor, and serves each later
 * `extract` call.
 */
#include "platform/vision/feature_extractor.h"

#include <cstring>

#include <opencv2/features2d.hpp>

namespace korvel {

struct FeatureExtractor::Impl {
    cv::Ptr<cv::ORB> orb;
};

FeatureExtractor::FeatureExtractor(Settings settings) : impl_(std::make_unique<Impl>()) {
    // Each of the 8 levels is 1.2 times smaller than the one before, so the last is about 3.6
    // times smaller than the picture: 640 pixels become about 179.
    impl_->orb = cv::ORB::create(settings.maxFeatures, 1.2f, 8, 19, 0, 2, cv::ORB::HARRIS_SCORE, 19,
                                 settings.fastThreshold);
}

FeatureExtractor::~FeatureExtractor() = default;

FeatureSet FeatureExtractor::extract(const GrayImage& image) const {
    FeatureSet out;
    if (image.empty())
        return out;
    // A view on the caller's pixels, not a copy; rows must follow each other without padding.
    const cv::Mat gray(image.height, image.width, CV_8UC1,
                       const_cast<std::uint8_t*>(image.pixels.data()));
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    try {
        impl_->orb->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
    } catch (const cv::Exception&) {
        // Pictures too small for the pyramid have no features.
        return out;
    }
    if (descriptors.empty())
        return out;
    out.keypoints.reserve(keypoints.size());
    for (const auto& k : keypoints)
        out.keypoints.push_back({k.pt.x, k.pt.y, k.size, k.angle, k.response, k.octave});
    out.descriptors.resize(keypoints.size() * FeatureSet::kDescriptorBytes);
    // Row r describes keypoint r, and that pairing is kept. Copying by row does not rely on the
    // matrix being contiguous.
    for (int r = 0; r < descriptors.rows; ++r) {
        std::memcpy(
            out.descriptors.data() + static_cast<std::size_t>(r) * FeatureSet::kDescriptorBytes,
            descriptors.ptr(r), FeatureSet::kDescriptorBytes);
    }
    return out;
}

}  // namespace korvel
