/*
 * Converts points between world, camera, viewport and screen space, builds pick rays, runs the
 * image effects and finds the cameras of a world. The conversions are chained from small steps:
 * world to camera to viewport (0 to 1 across the view) to screen pixels, and back again.
 * pixelRect() and the aspect taken from it underlie them, so a change of target or screen size
 * shows in the next call. Throughout, z carries the distance along the view axis, not a depth
 * buffer value.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/graphics.h"
#include "engine/render/image_effect.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

// Lists parents before children. An inactive node hides its whole subtree.
void collectCameras(const Node& node, std::vector<Camera*>& out) {
    if (!node.activeInHierarchy())
        return;
    for (Camera* c : node.getComponents<Camera>()) {
        if (c->enabled())
            out.push_back(c);
    }
    for (const auto& child : node.children())
        collectCameras(*child, out);
}

// The first enabled camera on an active "MainCamera" node, in the order collectCameras lists them;
// asked by many behaviours every frame, so it allocates nothing.
Camera* findMainCamera(const Node& node) {
    if (!node.activeInHierarchy())
        return nullptr;
    if (node.tag == "MainCamera") {
        for (const auto& component : node.components()) {
            auto* c = dynamic_cast<Camera*>(component.get());
            if (c && c->alive() && c->enabled())
                return c;
        }
    }
    for (const auto& child : node.children()) {
        if (Camera* found = findMainCamera(*child))
            return found;
    }
    return nullptr;
}

bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Clips the normalised rect to the target and scales it to pixels. The far edges are clamped from
// the near ones, so a rect lying outside becomes empty, not negative. With x 0.75 and width 0.5 on
// 800 pixels, the result starts at 600 and is 200 wide.
Rect Camera::pixelRect() const {
    float w, h;
    if (targetTexture && targetTexture->alive()) {
        w = static_cast<float>(targetTexture->width());
        h = static_cast<float>(targetTexture->height());
    } else {
        w = static_cast<float>(world().screen().width());
        h = static_cast<float>(world().screen().height());
    }
    const float x0 = std::clamp(rect.x, 0.0f, 1.0f);
    const float y0 = std::clamp(rect.y, 0.0f, 1.0f);
    const float x1 = std::clamp(rect.xMax(), x0, 1.0f);
    const float y1 = std::clamp(rect.yMax(), y0, 1.0f);
    return Rect(x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h);
}

int Camera::pixelWidth() const {
    return static_cast<int>(std::lround(pixelRect().width));
}

int Camera::pixelHeight() const {
    return static_cast<int>(std::lround(pixelRect().height));
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    // An empty view gives 1, which keeps the divisions by the aspect finite.
    return r.width > 0.0f && r.height > 0.0f ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
    const float a = aspect();
    // orthographicSize is half the height of the view: size 5 with aspect 2 shows 20 by 10 units.
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize,
                                orthographicSize, nearClipPlane, farClipPlane);
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
    // The node's scale is left out, so that scaling a camera or its parents does not stretch the
    // view.
    return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return cameraToWorldMatrix().inverse();
}

// With a 90 degree field of view and aspect 1, the camera-space point (1, 0, 2) gives (0.75, 0.5,
// 2). Behind a perspective camera z is negative and x and y come out mirrored, so callers must
// check z before using them.
Vector3 Camera::worldToViewportPoint(Vector3 world) const {
    const Vector3 c = worldToCameraMatrix().MultiplyPoint3x4(world);
    float x, y;
    if (orthographic) {
        x = c.x / (orthographicSize * aspect());
        y = c.y / orthographicSize;
    } else {
        const float t = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
        // A point in the camera's plane has no projection; keep the result finite.
        const float z = std::fabs(c.z) < 1e-6f ? std::copysign(1e-6f, c.z) : c.z;
        x = c.x / (z * t * aspect());
        y = c.y / (z * t);
    }
    return {(x + 1.0f) * 0.5f, (y + 1.0f) * 0.5f, c.z};
}

// Undoes the projection of worldToViewportPoint(), with v.z as the distance from the camera: in
// its example, (0.75, 0.5, 2) leads back to (1, 0, 2).
Vector3 Camera::viewportToCamera(Vector3 v) const {
    const float x = v.x * 2.0f - 1.0f;
    const float y = v.y * 2.0f - 1.0f;
    if (orthographic)
        return {x * orthographicSize * aspect(), y * orthographicSize, v.z};
    const float t = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    return {x * v.z * t * aspect(), y * v.z * t, v.z};
}

Vector3 Camera::viewportToWorldPoint(Vector3 viewport) const {
    return cameraToWorldMatrix().MultiplyPoint3x4(viewportToCamera(viewport));
}

Vector3 Camera::screenToViewportPoint(Vector3 s) const {
    const Rect r = pixelRect();
    // An empty view divides by 1 instead of 0.
    const float w = r.width > 0.0f ? r.width : 1.0f;
    const float h = r.height > 0.0f ? r.height : 1.0f;
    return {(s.x - r.x) / w, (s.y - r.y) / h, s.z};
}

Vector3 Camera::viewportToScreenPoint(Vector3 v) const {
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
    return viewportToScreenPoint(worldToViewportPoint(world));
}

Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
    return viewportToWorldPoint(screenToViewportPoint(screen));
}

Ray Camera::viewportPointToRay(Vector3 viewport) const {
    // A point that is not finite yields a ray without direction, so no NaN spreads into the cast.
    if (!finite(viewport))
        return Ray(transform().position(), Vector3::zero());
    // The ray starts on the near plane, so things closer to the camera than that are not hit. The
    // caller's z is replaced.
    viewport.z = nearClipPlane;
    const Vector3 onNear = viewportToWorldPoint(viewport);
    if (orthographic)
        return Ray(onNear, transform().forward());
    // Perspective rays fan out from the camera's position; orthographic ones all run along its
    // forward axis.
    return Ray(onNear, onNear - transform().position());
}

Ray Camera::screenPointToRay(Vector3 screen) const {
    return viewportPointToRay(screenToViewportPoint(screen));
}

// Corners run bottom left, top left, top right, bottom right, and are in camera space, not world
// space. Code that pairs them with screen corners depends on this order.
std::array<Vector3, 4> Camera::calculateFrustumCorners(Rect viewport, float z) const {
    const Vector2 corners[4] = {{viewport.xMin(), viewport.yMin()},
                                {viewport.xMin(), viewport.yMax()},
                                {viewport.xMax(), viewport.yMax()},
                                {viewport.xMax(), viewport.yMin()}};
    std::array<Vector3, 4> out;
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = viewportToCamera({corners[i].x, corners[i].y, z});
    return out;
}

// Runs the active effects in component order, each reading the picture the one before it wrote.
// Without effects the source is simply copied, so destination is filled either way.
void Camera::applyImageEffects(const RenderTexture& source, RenderTexture& destination,
                               const RenderTexture* depthTexture, MaterialBlitter* blitter) {
    std::vector<ImageEffect*> effects;
    for (ImageEffect* e : node().getComponents<ImageEffect>()) {
        if (e->isActiveAndEnabled())
            effects.push_back(e);
    }
    if (effects.empty()) {
        Graphics::blit(source, destination);
        return;
    }
    const ImageEffectContext context{
        *this, depthTexture, calculateFrustumCorners(Rect(0, 0, 1, 1), farClipPlane), blitter};
    // Intermediate pictures alternate between two temporaries of the source's size.
    std::unique_ptr<RenderTexture> temporaries[2];
    const RenderTexture* current = &source;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        RenderTexture* target = &destination;
        // Only the last effect writes to destination. Four effects go source, first temporary,
        // second, first again, destination, so none reads the picture it is writing; a single
        // effect needs no temporary.
        if (i + 1 < effects.size()) {
            auto& temp = temporaries[i % 2];
            if (!temp)
                temp = std::make_unique<RenderTexture>(source.width(), source.height());
            target = temp.get();
        }
        effects[i]->onRenderImage(*current, *target, context);
        current = target;
    }
}

// The first match in tree order wins; depth plays no part here.
Camera* Camera::main(const World& world) {
    for (const auto& top : world.sceneRoot().children()) {
        if (Camera* found = findMainCamera(*top))
            return found;
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras(const World& world) {
    std::vector<Camera*> out;
    for (const auto& top : world.sceneRoot().children())
        collectCameras(*top, out);
    // The stable sort keeps tree order among cameras of equal depth, so their order does not
    // change between calls.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

}  // namespace korvel
