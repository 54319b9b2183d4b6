/*
 * Works out which part of a camera picture fills a viewport, and derives from its height the field
 * of view that matches.
 */
#include "platform/gl/camera_background.h"

#include <cmath>

#include "engine/math/mathf.h"

namespace korvel {

Rect CameraBackground::visibleRect(float pictureAspect, float viewportAspect) {
    // Written as negations so that NaN also falls back to the whole picture.
    if (!(pictureAspect > 0.0f) || !(viewportAspect > 0.0f))
        return Rect(0, 0, 1, 1);
    if (viewportAspect > pictureAspect) {
        // Wider viewport: the full width shows, top and bottom are cropped.
        const float h = pictureAspect / viewportAspect;
        // Picture 1.5 in viewport 2.0 gives h = 0.75, starting at 0.125.
        return Rect(0, (1.0f - h) * 0.5f, 1, h);
    }
    const float w = viewportAspect / pictureAspect;
    return Rect((1.0f - w) * 0.5f, 0, w, 1);
}

float CameraBackground::fieldOfView(float pictureFieldOfView, float pictureAspect,
                                    float viewportAspect) {
    const float visibleHeight = visibleRect(pictureAspect, viewportAspect).height;
    // Cropping scales the tangent, not the angle: 90 degrees at half height gives about 53, not
    // 45.
    const float halfTangent = std::tan(pictureFieldOfView * Mathf::Deg2Rad * 0.5f) * visibleHeight;
    return 2.0f * std::atan(halfTangent) * Mathf::Rad2Deg;
}

}  // namespace korvel
