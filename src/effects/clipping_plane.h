#pragma once

#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

class Material;
class Shader;

// Cuts the models under `targetedNode` by the plane through this node (its up axis the normal):
// their materials take the clipping shader, which drops the side the normal points to and
// paints a band of `clippingColor` along the cut. The materials get their own shaders back
// when the behaviour is disabled.
class ClippingPlane : public Behaviour {
  public:
    Ref<Node> targetedNode;
    Color clippingColor{1.0f, 1.0f, 1.0f, 1.0f};
    float clippingWidth = 0.001f;
    const Shader* clippingShader = nullptr;
    std::vector<std::shared_ptr<Material>> linkedMaterials;
    Vector4 planeEquation;

    void onEnable() override;
    void update() override;
    void onDisable() override;

  private:
    // The shader of each linked material before it was linked.
    std::vector<const Shader*> ownShaders_;
};

}  // namespace korvel
