#pragma once

#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace korvel {

class Node;

// What a clip does when its time runs past its end.
enum class AnimationWrapMode {
    Once,          // stops at the end (in its last pose) and rewinds
    Loop,          // starts again from the beginning
    PingPong,      // plays backwards, then forwards again
    ClampForever,  // keeps playing its last pose
};

template <class T>
struct Keyframe {
    float time = 0.0f;  // seconds from the start of the clip
    T value{};
};

// The keys of one node of the animated tree. The node is found by its path from the node that
// plays the clip ("" is that node itself, "Armature/Hip" a descendant), so that a clip plays on
// every copy of a model. A channel without keys leaves that part of the pose alone.
struct NodeCurves {
    std::string path;
    std::vector<Keyframe<Vector3>> positions;
    std::vector<Keyframe<Quaternion>> rotations;
    std::vector<Keyframe<Vector3>> scales;
};

// Local poses over time for a tree of nodes: linear between position and scale keys, spherical
// between rotation keys, and the first or last key outside them.
class AnimationClip : public Asset {
  public:
    // Seconds; at least the time of the last key once curves are added.
    float length = 0.0f;
    AnimationWrapMode wrapMode = AnimationWrapMode::Once;

    // Keys are sorted by time; non-finite keys are dropped.
    void addCurves(NodeCurves curves);
    const std::vector<NodeCurves>& curves() const { return curves_; }

    // Poses the nodes below `root` as at `time` seconds; nodes the paths do not find are skipped.
    void sampleAnimation(Node& root, float time) const;

  protected:
    void releaseResources() override { curves_.clear(); }

  private:
    std::vector<NodeCurves> curves_;
};

}  // namespace korvel
