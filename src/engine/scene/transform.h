#pragma once

#include <string_view>

#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

class Node;

// Position, rotation and scale of a node relative to its parent, and the derived world values.
class Transform {
  public:
    explicit Transform(Node& node) : node_(&node) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Node& node() const { return *node_; }

    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vector3 p) { localPosition_ = p; }
    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(Quaternion q) { localRotation_ = q.normalized(); }
    Vector3 localScale() const { return localScale_; }
    void setLocalScale(Vector3 s) { localScale_ = s; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 deg) { localRotation_ = Quaternion::Euler(deg); }

    Vector3 position() const;
    void setPosition(Vector3 p);
    Quaternion rotation() const;
    void setRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 deg) { setRotation(Quaternion::Euler(deg)); }
    // World scale as far as rotation allows it to be expressed per axis.
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Matrix4x4 localMatrix() const {
        return Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    }
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const {
        return worldToLocalMatrix().MultiplyPoint3x4(p);
    }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const {
        return Quaternion::Inverse(rotation()) * d;
    }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

    enum class Space { Self, World };
    void Translate(Vector3 delta, Space space = Space::Self);
    void Rotate(Vector3 eulerDeg, Space space = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float angleDeg);
    void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());

    // The parent's transform, or null at the top of the scene.
    Transform* parent() const;
    // Moves the node under `parent` (null: top of the scene), at the end of its children. With
    // `worldPositionStays` the world pose is kept, otherwise the local values are.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform& child(int index) const;
    // Direct or nested child by path "a/b/c", including inactive nodes; null when absent.
    Transform* find(std::string_view path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling();
    bool isChildOf(const Transform& other) const;

  private:
    Node* node_;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_ = Vector3::one();
};

}  // namespace korvel
