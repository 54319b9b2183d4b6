/*
 * Keeps a display's size and orientation in step, whether the change comes from a host resize, a
 * requested orientation or the turning device. A fixed request is applied at once and device turns
 * are then only remembered; under AutoRotation they are mapped to a display orientation, checked
 * against the four flags and applied.
 */
#include "engine/core/screen.h"

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

bool isPortrait(ScreenOrientation o) {
    return o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
}

}  // namespace

const char* orientationName(ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::Portrait:
            return "Portrait";
        case ScreenOrientation::PortraitUpsideDown:
            return "PortraitUpsideDown";
        case ScreenOrientation::LandscapeLeft:
            return "LandscapeLeft";
        case ScreenOrientation::LandscapeRight:
            return "LandscapeRight";
        case ScreenOrientation::AutoRotation:
            return "AutoRotation";
    }
    return "Unknown";
}

void Screen::setSize(int width, int height) {
    width_ = std::max(width, 1);
    // At 720 x 1280 a LandscapeLeft display becomes Portrait, while LandscapeRight at 1280 x 720
    // stays as it is. A square size fits both shapes and changes nothing.
    height_ = std::max(height, 1);
    // A host resize decides the shape; keep the current orientation consistent with it.
    if (width_ > height_ && isPortrait(current_))
        current_ = ScreenOrientation::LandscapeLeft;
    else if (height_ > width_ && !isPortrait(current_))
        current_ = ScreenOrientation::Portrait;
}

bool Screen::allowed(ScreenOrientation o) const {
    switch (o) {
        case ScreenOrientation::Portrait:
            return autorotateToPortrait;
        case ScreenOrientation::PortraitUpsideDown:
            return autorotateToPortraitUpsideDown;
        case ScreenOrientation::LandscapeLeft:
            return autorotateToLandscapeLeft;
        case ScreenOrientation::LandscapeRight:
            return autorotateToLandscapeRight;
        case ScreenOrientation::AutoRotation:
            // AutoRotation is a request, not a position the display can take.
            return false;
    }
    return false;
}

// Swaps the sides only when the shape changes: from LandscapeLeft at 1280 x 720, Portrait gives
// 720 x 1280, but LandscapeRight keeps the size. Callers must pass a concrete orientation, since
// the value is stored as the current one.
void Screen::rotateTo(ScreenOrientation o) {
    if (isPortrait(o) != isPortrait(current_))
        std::swap(width_, height_);
    current_ = o;
}

void Screen::setOrientation(ScreenOrientation orientation) {
    requested_ = orientation;
    if (orientation != ScreenOrientation::AutoRotation) {
        rotateTo(orientation);
        return;
    }
    // Back to automatic: follow the device now if it points somewhere allowed.
    setDeviceOrientation(device_);
}

void Screen::setDeviceOrientation(DeviceOrientation orientation) {
    // Stored even under a fixed request, so that a later switch to AutoRotation can apply the
    // latest position.
    device_ = orientation;
    if (requested_ != ScreenOrientation::AutoRotation)
        return;
    ScreenOrientation target;
    switch (orientation) {
        case DeviceOrientation::Portrait:
            target = ScreenOrientation::Portrait;
            break;
        case DeviceOrientation::PortraitUpsideDown:
            target = ScreenOrientation::PortraitUpsideDown;
            break;
        case DeviceOrientation::LandscapeLeft:
            target = ScreenOrientation::LandscapeLeft;
            break;
        case DeviceOrientation::LandscapeRight:
            target = ScreenOrientation::LandscapeRight;
            break;
        default:
            return;  // face up, face down and unknown keep the display as it is
    }
    if (allowed(target))
        rotateTo(target);
}

}  // namespace korvel
