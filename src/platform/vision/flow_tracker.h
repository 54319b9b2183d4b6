#pragma once

#include <memory>
#include <vector>

#include "platform/vision/target_matcher.h"

namespace korvel {

// Follows the points of a tracked target from one camera picture to the next with pyramidal
// Lucas-Kanade optical flow, checked forwards and backwards, which is much cheaper than
// detecting and matching features in every picture.
class FlowTracker {
  public:
    FlowTracker();
    ~FlowTracker();
    FlowTracker(const FlowTracker&) = delete;
    FlowTracker& operator=(const FlowTracker&) = delete;

    void reset();

    // Takes the verified points of `detection` in `image` and adds corners found among them,
    // inside the target's outline, until there are enough to follow. `justTracked` says that
    // `image` is the picture of the last `track` call, whose pyramid is then reused.
    void start(const GrayImage& image, const Detection& detection, const Target& target,
               bool justTracked);

    // Points followed into `next`: target reference pixels and their new camera positions.
    // `next` becomes the picture the next call starts from once `start` is called with the
    // verified result; without that, tracking stops.
    bool track(const GrayImage& next, std::vector<Point2>& picturePoints,
               std::vector<Point2>& imagePoints);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel
