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

// Places the plane so that the picture fills the view and keeps its proportions, cropped where it
// sticks out, as a camera background is.
void fitPlane(Transform& plane, const Camera& camera, float pictureAspect) {
    const float d = camera.farClipPlane * kPlaneDepth;
    const float visibleHeight = 2.0f * d * std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
    const float viewAspect = camera.aspect();
    if (!(visibleHeight > 0.0f) || !(viewAspect > 0.0f) || !(pictureAspect > 0.0f))
        return;
    float height = visibleHeight;
    if (viewAspect > pictureAspect)
        height = visibleHeight * viewAspect / pictureAspect;
    plane.setLocalPosition({0.0f, 0.0f, d});
    plane.setLocalRotation(Quaternion::identity());
    plane.setLocalScale({height * pictureAspect, height, 1.0f});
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
    if (image->width <= 0 || image->height <= 0 ||
        image->pixels.size() < static_cast<std::size_t>(image->stride) * image->height)
        return;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image->width) * image->height * 4);
    for (int y = 0; y < image->height; ++y) {
        // Camera rows come top first, texture rows bottom first.
        const std::uint8_t* in = image->pixels.data() + static_cast<std::size_t>(y) * image->stride;
        std::uint8_t* out =
            rgba.data() + static_cast<std::size_t>(image->height - 1 - y) * image->width * 4;
        for (int x = 0; x < image->width; ++x) {
            out[x * 4] = in[x * 3];
            out[x * 4 + 1] = in[x * 3 + 1];
            out[x * 4 + 2] = in[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    picture_->loadRawData(image->width, image->height, std::move(rgba));
    picture_->apply();
    if (auto* camera = getComponent<Camera>()) {
        const float aspect = static_cast<float>(image->width) / static_cast<float>(image->height);
        camera->fieldOfView =
            CameraBackground::fieldOfView(ar->fieldOfView(), aspect, camera->aspect());
        if (plane_)
            fitPlane(plane_->transform(), *camera, aspect);
    }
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
