#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

class Material;
class Shader;
class Texture2D;

// Reveals (or hides) the models under `root3D` from the bottom of their box upwards: their
// materials take the dissolve shader while the amount runs between 1 (hidden) and 0 (shown),
// then get their own shaders back.
class DissolveManager : public Behaviour {
  public:
    const Shader* dissolveShader = nullptr;
    float dissolveSpeed = 1.0f;
    float dissolveAmount = 1.0f;
    float noiseThickness = 0.0f;
    float noiseSpreadingFactor = 1.0f;
    Color dissolveEdgeColor{1.0f, 1.0f, 1.0f, 1.0f};
    std::shared_ptr<Texture2D> noise;
    Ref<Node> root3D;
    std::vector<std::shared_ptr<Material>> root3DMaterials;
    const Shader* oldShader = nullptr;
    Bounds bounds3D;
    int dissolveFactor = -1;
    float lerping = 0.0f;
    bool dissolve = false;
    std::function<void()> callback;

    // Switches every material under `root3D` to the dissolve shader at the current amount.
    void Init();
    void PlayUnDissolve(std::function<void()> done);
    void ToggleDissolve();
    void update() override;

  private:
    void setAmount();
    void restoreShaders();

    // Each material's shader before Init, restored at the end of the effect.
    std::vector<const Shader*> ownShaders_;
    bool switched_ = false;
};

}  // namespace korvel
