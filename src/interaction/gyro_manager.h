#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

class Camera;
class Label;
class Texture2D;

// Turns the main camera with the phone's gyroscope, and shows the attitude in three debug labels.
// Without a gyroscope (it reports itself disabled) the camera keeps the rotation it has.
class GyroManager : public Behaviour {
  public:
    // The gyroscope's attitude in the engine's rotation convention.
    static Quaternion GyroToEngine(Quaternion q) { return {q.x, q.y, -q.z, -q.w}; }

    std::array<Ref<Node>, 6> quads;
    std::vector<std::shared_ptr<Texture2D>> labels;
    Ref<Camera> cam;

    void start() override;
    void update() override;
    void lateUpdate() override;

    // The debug labels, top first, and their font size.
    std::array<Label*, 3> debugLabels() const;
    int debugFontSize() const;

  private:
    void buildDebugGUI();

    std::array<Ref<Label>, 3> debugLabels_;
};

}  // namespace korvel
