#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_handle.h"
#include "engine/tween/tween_sequence.h"
#include "engine/tween/tween_value.h"

namespace korvel {

class Object;
class Transform;

// How a rotation tween given in Euler angles turns.
enum class RotateMode {
    Fast,          // the shortest way to the end rotation
    Beyond360,     // interpolates the Euler angles, so 360 degrees and more make full turns
    LocalAxisAdd,  // adds the angles about the node's own axes to its rotation; always relative
};

struct PathOptions {
    // Samples per curve segment of the arc-length table that keeps the speed constant.
    int resolution = 10;
    // Turns the node's forward axis along the path.
    bool orientToPath = false;
    Vector3 up = Vector3::up();
};

// Runs the world's tweens once a frame, after the behaviours' update, in creation order.
//
//     world.tweens().move(node.transform(), {1, 2, 3}, 0.5f)
//         .setEase(Ease::OutQuad).setDelay(0.1f).setLoops(2, LoopType::Yoyo)
//         .onComplete([] { ... });
//
// Transform tweens target the node (`kill(node)` stops them) and stop when it is destroyed.
// Anything else is animated through a getter and a setter together with the object that owns the
// property, which gives the kill key and the liveness, e.g. a material's named colour:
//
//     tweens.fade(material, [&m] { return m.getColor("_BaseColor"); },
//                 [&m](Color c) { m.setColor("_BaseColor", c); }, 1.0f, 0.5f);
class TweenManager {
  public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    void update(float deltaTime, float unscaledDeltaTime);

    Tween& move(Transform& target, Vector3 end, float duration);
    Tween& localMove(Transform& target, Vector3 end, float duration);
    Tween& rotate(Transform& target, Quaternion end, float duration);
    Tween& rotate(Transform& target, Vector3 endEuler, float duration,
                  RotateMode mode = RotateMode::Fast);
    Tween& localRotate(Transform& target, Quaternion end, float duration);
    Tween& localRotate(Transform& target, Vector3 endEuler, float duration,
                       RotateMode mode = RotateMode::Fast);
    // Local scale.
    Tween& scale(Transform& target, Vector3 end, float duration);
    Tween& scale(Transform& target, float end, float duration);
    // World-space Catmull-Rom curve from the node's position through `waypoints`, at constant
    // speed.
    Tween& path(Transform& target, std::vector<Vector3> waypoints, float duration,
                PathOptions options = {});
    // Alpha of a colour property of `owner`; its red, green and blue stay as they are.
    Tween& fade(const Object& owner, std::function<Color()> get, std::function<void(Color)> set,
                float endAlpha, float duration);

    // Any property of `owner`: float, Vector2, Vector3 or Color.
    template <TweenValue T>
    Tween& to(const Object& owner, std::type_identity_t<std::function<T()>> get,
              std::type_identity_t<std::function<void(T)>> set, T end, float duration) {
        return add<ValueTween<T>>(targetOf(owner), std::move(get), std::move(set), end, duration);
    }
    // A value that belongs to no object, so nothing but a kill stops it early.
    template <TweenValue T>
    Tween& to(std::type_identity_t<std::function<T()>> get,
              std::type_identity_t<std::function<void(T)>> set, T end, float duration) {
        return add<ValueTween<T>>(TweenTarget{}, std::move(get), std::move(set), end, duration);
    }

    TweenSequence& sequence();

    // Kills the tweens targeting `target` (not tweens nested in sequences); returns how many.
    int kill(const Object& target, bool complete = false);
    int kill(const Transform& target, bool complete = false);
    void killAll(bool complete = false);
    bool isTweening(const Object& target) const;
    bool isTweening(const Transform& target) const;
    // Active tweens, sequences counting as one.
    std::size_t activeCount() const;

  private:
    static TweenTarget targetOf(const Object& owner);
    static TweenTarget targetOf(const Transform& transform);
    Tween& rotation(Transform& target, bool local, RotateMode mode, Quaternion end,
                    Vector3 endEuler, float duration);

    template <class T, class... Args>
    T& add(Args&&... args) {
        auto tween = std::make_shared<T>(*this, std::forward<Args>(args)...);
        T& ref = *tween;
        tweens_.push_back(std::move(tween));
        return ref;
    }

    std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace korvel
