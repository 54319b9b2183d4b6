#pragma once

#include <concepts>
#include <functional>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace korvel {

// Types a value tween can animate.
template <class T>
concept TweenValue = std::same_as<T, float> || std::same_as<T, Vector2> ||
    std::same_as<T, Vector3> || std::same_as<T, Color>;

// Animates a value read and written through a getter and a setter: positions, scales, alphas and
// any property of a component or asset.
template <TweenValue T>
class ValueTween final : public Tween {
  public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    ValueTween(TweenManager& manager, TweenTarget target, Getter get, Setter set, T end,
               float duration);

  private:
    void startup() override;
    void render(std::int64_t pass, double local, bool newPass) override;

    Getter get_;
    Setter set_;
    T end_;
    T from_{};
    T to_{};
};

extern template class ValueTween<float>;
extern template class ValueTween<Vector2>;
extern template class ValueTween<Vector3>;
extern template class ValueTween<Color>;

}  // namespace korvel
