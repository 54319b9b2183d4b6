/*
 * Animates a float, vector or colour through a getter and a setter. startup reads the starting
 * value once and fixes the end; render then interpolates between the two and hands the result to
 * the setter, without reading the property again. The overloads of lerp and rounded let one
 * template body serve all four types.
 */
#include "engine/tween/tween_value.h"

#include <cmath>

namespace korvel {

namespace {

float lerp(float a, float b, float f) {
    return a + (b - a) * f;
}
Vector2 lerp(Vector2 a, Vector2 b, float f) {
    return a + (b - a) * f;
}
Vector3 lerp(Vector3 a, Vector3 b, float f) {
    return Vector3::LerpUnclamped(a, b, f);
}
Color lerp(Color a, Color b, float f) {
    return {lerp(a.r, b.r, f), lerp(a.g, b.g, f), lerp(a.b, b.b, f), lerp(a.a, b.a, f)};
}

float rounded(float v) {
    return std::round(v);
}
Vector2 rounded(Vector2 v) {
    return {std::round(v.x), std::round(v.y)};
}
Vector3 rounded(Vector3 v) {
    return {std::round(v.x), std::round(v.y), std::round(v.z)};
}
// Whole units mean nothing for a colour.
Color rounded(Color c) {
    return c;
}

}  // namespace

template <TweenValue T>
ValueTween<T>::ValueTween(TweenManager& manager, TweenTarget target, Getter get, Setter set, T end,
                          float duration)
    : Tween(manager, duration, std::move(target)),
      get_(std::move(get)),
      set_(std::move(set)),
      end_(end) {}

template <TweenValue T>
void ValueTween<T>::startup() {
    from_ = get_();
    to_ = relative() ? from_ + end_ : end_;
}

template <TweenValue T>
void ValueTween<T>::render(std::int64_t pass, double local, bool) {
    if (!checkAlive())
        return;
    // Incremental loops run past the end value: from 1 to 3, halfway through pass 2, the result is
    // 1 + 2 * 2.5 = 6.
    const float loopsDone = loopType() == LoopType::Incremental ? static_cast<float>(pass) : 0.0f;
    T value = lerp(from_, to_, loopsDone + progress(local));
    if (snapping())
        value = rounded(value);
    set_(value);
}

// The member bodies are visible only here, so a further value type needs a line here as well as in
// the header.
template class ValueTween<float>;
template class ValueTween<Vector2>;
template class ValueTween<Vector3>;
template class ValueTween<Color>;

}  // namespace korvel
