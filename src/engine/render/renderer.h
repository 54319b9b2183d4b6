#pragma once

#include <memory>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace korvel {

// Something drawn with materials. `sharedMaterials` are the materials as assigned, possibly used
// by other renderers too; the first call to `materials()` or `material()` gives this renderer
// private copies (named "<name> (Instance)") so that changing them affects it alone.
class Renderer : public Component {
  public:
    Renderer() = default;
    // A copy shares the materials again, even if this renderer had its own.
    Renderer(const Renderer& other);

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> sharedMaterial() const;
    void setSharedMaterial(std::shared_ptr<Material> material);

    const std::vector<std::shared_ptr<Material>>& materials();
    // Null when the renderer has no material.
    std::shared_ptr<Material> material();
    // Counts as this renderer's own material.
    void setMaterial(std::shared_ptr<Material> material);

    // World-space box around what is drawn.
    virtual Bounds bounds() const = 0;

    // Within one queue, lower orders draw first (sprites and world text).
    int sortingOrder = 0;

  private:
    std::vector<std::shared_ptr<Material>> materials_;
    bool instanced_ = false;
};

}  // namespace korvel
