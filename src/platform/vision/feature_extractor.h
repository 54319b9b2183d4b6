#pragma once

#include <memory>

#include "platform/vision/vision_types.h"

namespace korvel {

// ORB keypoints and descriptors over an 8-level image pyramid.
class FeatureExtractor {
  public:
    struct Settings {
        int maxFeatures = 1000;
        // FAST corner threshold; lower finds corners in blurred or dim pictures too.
        int fastThreshold = 12;
    };

    explicit FeatureExtractor(Settings settings);
    ~FeatureExtractor();
    FeatureExtractor(const FeatureExtractor&) = delete;
    FeatureExtractor& operator=(const FeatureExtractor&) = delete;

    // No features for a picture too small for the pyramid.
    FeatureSet extract(const GrayImage& image) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel
