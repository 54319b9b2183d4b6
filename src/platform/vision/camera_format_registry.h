#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "platform/ar_platform.h"

namespace korvel {

// One camera picture in each registered format, as the sensor holds it, and the upright view
// the tracker worked on.
struct CameraPictures {
    std::shared_ptr<CameraImage> rgb;
    std::shared_ptr<CameraImage> gray;
    std::shared_ptr<CameraImage> view;
};

// The pixel formats asked of the camera and its current picture in each. The camera's worker
// converts each upright picture into the registered formats, turned a quarter counter-clockwise
// as a phone's sensor delivers them; the main thread shows them with the picture's report and
// reads them without converting or copying. RGB888 and GRAYSCALE can be delivered; other
// formats are refused.
class CameraFormatRegistry {
  public:
    static bool deliverable(CameraPixelFormat format);

    // False, and nothing changes, for a format that cannot be delivered. Unregistering drops
    // the format's picture at once.
    bool setEnabled(CameraPixelFormat format, bool enabled);
    bool enabled(CameraPixelFormat format) const;

    // Worker: the upright RGB888 picture `view` in every registered format. The view itself is
    // handed over, not copied; `view` comes back with the buffer of a picture no reader holds
    // any longer (or none), ready for the next picture.
    CameraPictures convert(CameraImage& view);
    // Main thread: these become the current pictures, in the formats still registered.
    void show(CameraPictures pictures);
    // The current picture in `format`; null when the format is not registered or no picture
    // came since it was.
    std::shared_ptr<const CameraImage> latest(CameraPixelFormat format) const;
    // The current upright RGB888 view, whatever the formats registered; null before the first.
    std::shared_ptr<const CameraImage> latestView() const;
    // The camera closed: no picture until its next one.
    void clearPictures();

  private:
    mutable std::mutex mutex_;
    std::set<CameraPixelFormat> formats_;
    CameraPictures current_;
    // Pictures replaced on the main thread, whose buffers the worker takes back once no
    // reader holds them.
    CameraPictures retired_;
    // The worker's grey upright picture, before its turn.
    CameraImage uprightGray_;
};

}  // namespace korvel
