#include "ar/resize_bounding_box.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ar/content_manager2.h"
#include "engine/core/log.h"
#include "engine/physics/box_collider.h"
#include "engine/render/renderer.h"
#include "widgets/content_widgets.h"

namespace korvel {

namespace {

// The union of the world bounds of the live renderers of `node` and below; none without any.
std::optional<Bounds> renderedBounds(const Node& node) {
    std::optional<Bounds> bounds;
    for (const Renderer* renderer : node.getComponentsInChildren<Renderer>()) {
        if (!renderer->enabled())
            continue;
        if (bounds)
            bounds->encapsulate(renderer->bounds());
        else
            bounds = renderer->bounds();
    }
    return bounds;
}

Vector3 scaled(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// The largest uniform scale that keeps `size` inside `room`. An axis along which the model has no
// extent (a flat or empty model) does not limit it; with no axis left the scale stays 1.
float fittingScale(Vector3 room, Vector3 size) {
    float scale = std::numeric_limits<float>::infinity();
    const float rooms[3] = {room.x, room.y, room.z};
    const float sizes[3] = {size.x, size.y, size.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (sizes[axis] > 0.0f && std::isfinite(sizes[axis]))
            scale = std::min(scale, rooms[axis] / sizes[axis]);
    }
    if (!std::isfinite(scale)) {
        log::warning("Resize: the model has no size, it keeps its scale");
        return 1.0f;
    }
    return scale;
}

}  // namespace

void ResizeBoundingBox::start() {
    auto resize = [this](Node* c, Node* t, Node* s, std::function<void()> done) {
        SetResize(c, t, s, std::move(done));
    };
    subscriptions_ += ContentManager2::updateFullscreenWithBoundingBoxRequest.subscribe(resize);
    subscriptions_ += Click3D::update3DWithBoundingBoxRequest.subscribe(resize);
    subscriptions_ += ContentManager2::closeMarker.subscribe([this](bool e) { CloseMarker(e); });
}

void ResizeBoundingBox::onDestroy() {
    subscriptions_.clear();
}

void ResizeBoundingBox::CloseMarker(bool) {
    callback = nullptr;
    container.reset();
    targetToResize.reset();
    standard.reset();
}

void ResizeBoundingBox::SetResize(Node* containerNode, Node* target, Node* standardNode,
                                  std::function<void()> done) {
    container = containerNode;
    targetToResize = target;
    standard = standardNode;
    callback = std::move(done);
    if (!container || !standard || !targetToResize) {
        log::error("Resize can't operate");
        return;
    }
    fit(*standard, *container, *targetToResize);
}

void ResizeBoundingBox::fit(Node& box, Node& holder, Node& model) {
    box.setActive(true);
    Transform& c = holder.transform();
    Transform& t = model.transform();
    c.setLocalScale(Vector3::one());
    c.setLocalPosition(Vector3::zero());
    t.setLocalScale(Vector3::one());
    t.setPosition(Vector3::zero());
    t.setLocalPosition(Vector3::zero());
    // Measured as it will stand: a model turned in its file would otherwise be measured by the
    // box around its turned shape and end off-centre, too small or too large once straightened.
    t.setLocalRotation(Quaternion::identity());

    const std::optional<Bounds> modelBounds = renderedBounds(model);
    if (!modelBounds) {
        // Nothing to fit: the reference box is hidden again and the callback waits.
        box.setActive(false);
        return;
    }
    boundsTarget = *modelBounds;
    // The container stands under the middle of the model's bottom face.
    c.setPosition({boundsTarget.center.x, boundsTarget.center.y - boundsTarget.extents.y,
                   boundsTarget.center.z});
    t.setParent(&c, true);
    auto* collider = holder.getComponent<BoxCollider>();
    if (!collider)
        collider = &holder.addComponent<BoxCollider>();
    collider->center = {0, boundsTarget.extents.y, 0};
    collider->size = boundsTarget.size();
    t.setLocalRotation(Quaternion::identity());

    c.setPosition(box.transform().position());
    Vector3 lowered = c.localPosition();
    lowered.y -= box.transform().localPosition().y;
    c.setLocalPosition(lowered);

    const std::optional<Bounds> boxBounds = renderedBounds(box);
    box.setActive(false);
    if (!boxBounds)
        return;
    boundsLocal = *boxBounds;

    collider->center = scaled(collider->center, t.localScale());
    collider->size = scaled(boundsTarget.size(), t.localScale());
    const float s = fittingScale(boundsLocal.size(), boundsTarget.size());
    c.setLocalScale({s, s, s});
    boundsTarget = renderedBounds(model).value_or(boundsTarget);
    // A copy: the callback may ask for the next fitting, which replaces the stored one.
    if (const std::function<void()> done = callback)
        done();
}

}  // namespace korvel
