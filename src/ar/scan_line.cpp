/*
 * Sweeps a line up and down the main camera's view, turning it round after each mScanDuration, and
 * refits it to the camera's current field of view and picture shape.
 */
#include "ar/scan_line.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"

namespace korvel {

void ScanLine::update() {
    float u = mTime / mScanDuration;
    mTime += world().time().deltaTime();
    if (u > 1.0f) {
        mMovingDown = !mMovingDown;
        mTime = 0.0f;
        u = 0.0f;
    }
    Camera* camera = Camera::main(world());
    // Without a picture size (a zero-size screen) the line keeps its place and size.
    if (!camera || camera->pixelWidth() <= 0 || camera->pixelHeight() <= 0)
        return;
    // Just beyond the near plane, since anything closer would be clipped.
    const float d = camera->nearClipPlane * 1.02f;
    const float H = 2.0f * d * std::tan(camera->fieldOfView * 0.5f * Mathf::Deg2Rad);
    // u = 0.25 gives H/4 going down and -H/4 going up; both runs meet at the edge, so the turn
    // does not jump.
    const float y = mMovingDown ? H / 2 - u * H : u * H - H / 2;
    transform().setLocalPosition({0.0f, y, d});
    const float L = static_cast<float>(camera->pixelWidth()) / camera->pixelHeight() * H * 1.02f;
    transform().setLocalScale({L, L * 0.03125f, 1.0f});
}

}  // namespace korvel
