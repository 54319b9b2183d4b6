/*
 * Stores position, rotation and scale relative to the parent and derives world values by walking
 * up the chain on each call. World setters convert back into the parent's space before storing.
 * Top nodes have no parent transform, so their local and world values are the same. The hierarchy
 * functions edit the node lists directly, and `setParent` also reports a changed active state to
 * the world.
 */
#include "engine/scene/transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/scene/node.h"

namespace korvel {

Transform* Transform::parent() const {
    Node* p = node_->parent();
    return p ? &p->transform() : nullptr;
}

Matrix4x4 Transform::localToWorldMatrix() const {
    const Transform* p = parent();
    return p ? p->localToWorldMatrix() * localMatrix() : localMatrix();
}

Vector3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->TransformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vector3 pos) {
    const Transform* p = parent();
    localPosition_ = p ? p->InverseTransformPoint(pos) : pos;
}

Quaternion Transform::rotation() const {
    const Transform* p = parent();
    return p ? (p->rotation() * localRotation_).normalized() : localRotation_;
}

void Transform::setRotation(Quaternion q) {
    const Transform* p = parent();
    // World rotation is parent times local, so the local part is the inverse parent rotation times
    // the wanted one.
    localRotation_ = (p ? Quaternion::Inverse(p->rotation()) * q : q).normalized();
}

// Removes the world rotation from the matrix and reads the scale off the diagonal. A child scaled
// 3 under a parent scaled 2, both unrotated, gives 6. With rotated, unevenly scaled ancestors the
// rest may be skewed; the off-diagonal part is dropped, so the result is approximate.
Vector3 Transform::lossyScale() const {
    const Matrix4x4 m = localToWorldMatrix();
    const Matrix4x4 inverseRotation = Matrix4x4::Rotate(Quaternion::Inverse(rotation()));
    const Matrix4x4 scaleOnly = inverseRotation * m;
    return {scaleOnly(0, 0), scaleOnly(1, 1), scaleOnly(2, 2)};
}

void Transform::Translate(Vector3 delta, Space space) {
    if (space == Space::Self)
        delta = TransformDirection(delta);
    setPosition(position() + delta);
}

void Transform::Rotate(Vector3 eulerDeg, Space space) {
    const Quaternion q = Quaternion::Euler(eulerDeg);
    if (space == Space::Self) {
        // Multiplying on the right turns about the node's own axes, on the left about the world
        // axes.
        setLocalRotation(localRotation_ * q);
    } else {
        setRotation(q * rotation());
    }
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angleDeg) {
    const Quaternion q = Quaternion::AngleAxis(angleDeg, axis);
    // Turns the offset from the point, then the node itself by the same rotation. Half a turn
    // about the y axis through the origin takes (1, 0, 0) to (-1, 0, 0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    const Vector3 direction = target - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation is kept.
    if (direction.sqrMagnitude() < 1e-12f)
        return;
    setRotation(Quaternion::LookRotation(direction, worldUp));
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    Node& self = *node_;
    // A null parent means becoming a top node, which is stored under the scene root.
    Node& newParentNode = newParent ? newParent->node() : self.world().sceneRoot();
    if (&newParentNode == self.parent_)
        return;
    // Refuse cycles: a node cannot move under its own subtree.
    for (const Node* n = &newParentNode; n; n = n->parent_) {
        if (n == &self)
            return;
    }
    // World values and active state depend on the old parent chain and must be read before the
    // move.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    const bool wasActive = self.activeInHierarchy();

    auto& siblings = self.parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& c) { return c.get() == &self; });
    // Ownership is taken out before the erase; erasing the filled slot would destroy the node.
    std::unique_ptr<Node> owned = std::move(*it);
    siblings.erase(it);
    self.parent_ = &newParentNode;
    newParentNode.children_.push_back(std::move(owned));

    // Without this the local values stay as they are, and the node's world placement follows the
    // new parent.
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        const Vector3 parentScale = newParent ? newParent->lossyScale() : Vector3::one();
        // World scale 6 under a parent scaled 2 is stored as 3. An axis where the parent's scale
        // is nearly zero keeps the world scale instead of dividing.
        auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        localScale_ = {safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                       safeDiv(worldScale.z, parentScale.z)};
    }
    if (wasActive != self.activeInHierarchy())
        self.world().refreshSubtree(self);
}

int Transform::childCount() const {
    return static_cast<int>(node_->children_.size());
}

Transform& Transform::child(int index) const {
    // A negative index turns into a huge unsigned value, so `at` throws for it just as for one
    // past the end.
    return node_->children_.at(static_cast<std::size_t>(index))->transform();
}

Transform* Transform::find(std::string_view path) const {
    Node* n = node_->find(path);
    return n ? &n->transform() : nullptr;
}

int Transform::siblingIndex() const {
    const auto& siblings = node_->parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node_)
            return static_cast<int>(i);
    }
    return 0;
}

void Transform::setSiblingIndex(int index) {
    auto& siblings = node_->parent_->children_;
    const int from = siblingIndex();
    // The list holds at least this node, so the upper bound is never below 0. With 4 siblings,
    // index 99 becomes 3.
    const int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from == to)
        return;
    auto owned = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    // `to` counts positions after the removal: moving A to 2 in A, B, C, D gives B, C, A, D.
    siblings.insert(siblings.begin() + to, std::move(owned));
}

void Transform::setAsLastSibling() {
    setSiblingIndex(static_cast<int>(node_->parent_->children_.size()) - 1);
}

// Counts the transform as a child of itself, and climbs through `parent_`, so the scene root is
// included as well.
bool Transform::isChildOf(const Transform& other) const {
    for (const Node* n = node_; n; n = n->parent_) {
        if (n == other.node_)
            return true;
    }
    return false;
}

}  // namespace korvel
