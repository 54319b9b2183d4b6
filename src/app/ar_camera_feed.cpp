#include "app/ar_camera_feed.h"

#include <cmath>
#include <cstring>

#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "engine/scene/node.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/ar_platform.h"
#include "platform/gl/camera_background.h"

namespace korvel {

namespace {

// Share of the far clip distance at which the picture stands: behind everything else drawn.
constexpr float kPlaneDepth = 0.95f;

// Places the plane so that the picture fills the view's width, keeps its proportions and is
// centred, cropped above and below where it sticks out: the card reader maps the screen onto the
// picture in this way.
void fitPlane(Transform& plane, const Camera& camera, float pictureAspect) {
    const float d = camera.farClipPlane * kPlaneDepth;
    const float visibleHeight = 2.0f * d * std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
    const float viewAspect = camera.aspect();
    if (!(visibleHeight > 0.0f) || !(viewAspect > 0.0f) || !(pictureAspect > 0.0f))
        return;
    const float width = visibleHeight * viewAspect;
    plane.setLocalPosition({0.0f, 0.0f, d});
    plane.setLocalRotation(Quaternion::identity());
    plane.setLocalScale({width, width / pictureAspect, 1.0f});
}

// Vertical field of view, in degrees, of a view that shows a picture of vertical field of view
// `pictureFieldOfView` across its whole width.
float widthFilledFieldOfView(float pictureFieldOfView, float pictureAspect, float viewAspect) {
    const float halfTangent =
        std::tan(pictureFieldOfView * Mathf::Deg2Rad * 0.5f) * pictureAspect / viewAspect;
    return 2.0f * std::atan(halfTangent) * Mathf::Rad2Deg;
}

}  // namespace

void ArCameraFeed::awake() {
    picture_ = std::make_shared<Texture2D>();
    picture_->name = "AR camera picture";
    if (Node* plane = node().find("BackgroundPlane")) {
        if (auto* renderer = plane->getComponent<MeshRenderer>();
            renderer && renderer->material()) {
            renderer->material()->setTexture("_MainTex", picture_);
            plane_ = *plane;
            return;
        }
    }
    auto* background = getComponent<CameraBackground>();
    if (!background)
        background = &node().addComponent<CameraBackground>();
    background->texture = picture_;
}

void ArCameraFeed::lateUpdate() {
    ArPlatform* ar = world().service<ArPlatform>();
    if (!ar || !ar->started())
        return;
    auto image = ar->cameraImage(CameraPixelFormat::RGB888);
    if (!image) {
        ar->setFrameFormat(CameraPixelFormat::RGB888, true);
        return;
    }
    // A held picture stays as it is and each new camera frame comes as a new picture, so the
    // one shown last tells whether there is anything new to turn and upload.
    if (image != shown_) {
        if (image->width <= 0 || image->height <= 0 || image->stride < image->width * 3 ||
            image->pixels.size() < static_cast<std::size_t>(image->stride) * image->height)
            return;
        show(*image);
        shown_ = std::move(image);
    }
    const int width = picture_->width();
    const int height = picture_->height();
    if (auto* camera = getComponent<Camera>()) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        if (plane_) {
            camera->fieldOfView =
                widthFilledFieldOfView(ar->fieldOfView(), aspect, camera->aspect());
            fitPlane(plane_->transform(), *camera, aspect);
        } else {
            camera->fieldOfView =
                CameraBackground::fieldOfView(ar->fieldOfView(), aspect, camera->aspect());
        }
    }
}

void ArCameraFeed::show(const CameraImage& image) {
    // The camera picture turned a quarter clockwise is the upright view: the picture's column x,
    // read from the bottom row up, is the view's row x from the top. Texture rows are stored
    // bottom first.
    const int width = image.height;
    const int height = image.width;
    if (picture_->width() != width || picture_->height() != height ||
        picture_->rawData().size() != static_cast<std::size_t>(width) * height * 4)
        picture_->loadRawData(
            width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4));
    const std::span<std::uint8_t> rgba = picture_->rawData();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        // The picture's row y is the view's column width - 1 - y.
        const int column = width - 1 - y;
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* out =
                rgba.data() + (static_cast<std::size_t>(height - 1 - x) * width + column) * 4;
            out[0] = in[x * 3];
            out[1] = in[x * 3 + 1];
            out[2] = in[x * 3 + 2];
            out[3] = 255;
        }
    }
    picture_->apply();
}

void ArCameraFeed::onDestroy() {
    if (picture_)
        destroyImmediate(*picture_);
}

void attachCameraFeed(World& world) {
    Node* cameraNode = nullptr;
    if (auto* session = world.sceneRoot().getComponentInChildren<ArSession>(true))
        cameraNode = &session->node();
    else if (Camera* camera = Camera::main(world))
        cameraNode = &camera->node();
    if (cameraNode && !cameraNode->getComponent<ArCameraFeed>())
        cameraNode->addComponent<ArCameraFeed>();
}

}  // namespace korvel
