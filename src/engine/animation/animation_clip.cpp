/*
 * Stores keyframes per node path and poses a node tree from them at a given time. Adding curves
 * cleans and sorts the keys first, because sampling finds its place by binary search, and
 * stretches the clip's length to cover them. Sampling then looks up each path from the root and
 * writes just the channels that have keys.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/node.h"

namespace korvel {

namespace {

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

template <class T>
void tidy(std::vector<Keyframe<T>>& keys, float& length) {
    // Must come before the sort, since a NaN time has no consistent order.
    std::erase_if(keys, [](const Keyframe<T>& k) { return !finite(k.time) || !finite(k.value); });
    // The stable sort keeps keys with equal times in the order they were given.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe<T>& a, const Keyframe<T>& b) { return a.time < b.time; });
    if (!keys.empty())
        length = std::max(length, keys.back().time);
}

Vector3 interpolate(Vector3 a, Vector3 b, float t) {
    return Vector3::LerpUnclamped(a, b, t);
}
Quaternion interpolate(Quaternion a, Quaternion b, float t) {
    return Quaternion::Slerp(a, b, t);
}

// Needs at least one key, which sampleAnimation checks before calling.
template <class T>
T valueAt(const std::vector<Keyframe<T>>& keys, float time) {
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // Finds the first key later than `time`; the two tests above ensure it has a predecessor. Keys
    // at 0 and 2 sampled at 0.5 give t = 0.25.
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](float t, const Keyframe<T>& k) { return t < k.time; });
    const auto prev = next - 1;
    const float span = next->time - prev->time;
    const float t = span > 0.0f ? (time - prev->time) / span : 1.0f;
    return interpolate(prev->value, next->value, t);
}

}  // namespace

void AnimationClip::addCurves(NodeCurves curves) {
    // `length` is a public field, and a NaN in it would survive the std::max in tidy.
    if (!finite(length) || length < 0.0f)
        length = 0.0f;
    tidy(curves.positions, length);
    tidy(curves.rotations, length);
    tidy(curves.scales, length);
    curves_.push_back(std::move(curves));
}

void AnimationClip::sampleAnimation(Node& root, float time) const {
    if (!alive() || !finite(time))
        return;
    for (const NodeCurves& c : curves_) {
        Node* target = c.path.empty() ? &root : root.find(c.path);
        if (!target)
            continue;
        Transform& t = target->transform();
        if (!c.positions.empty())
            t.setLocalPosition(valueAt(c.positions, time));
        if (!c.rotations.empty())
            t.setLocalRotation(valueAt(c.rotations, time));
        if (!c.scales.empty())
            t.setLocalScale(valueAt(c.scales, time));
    }
}

}  // namespace korvel
