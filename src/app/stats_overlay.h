#pragma once

#include <memory>
#include <vector>

#include "platform/gl/gl_mesh_cache.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {

class FreeTypeFont;
class Material;

// The F3 overlay: frame time, tracking state, the open marker and the requests and texture
// uploads in flight, in the top-left corner. Costs nothing while hidden.
class StatsOverlay : public GlOverlayPass {
  public:
    explicit StatsOverlay(std::shared_ptr<FreeTypeFont> font);

    bool visible = false;
    // Real seconds the last frame took.
    void frameTook(double seconds);

    void drawOnScreen(GlRenderer& renderer, World& world, int width, int height) override;
    // Shown, its figures change in every frame.
    void addToSignature(GlFrameSignature& signature, World&) override {
        if (visible)
            signature.addUnknown();
    }

  private:
    std::shared_ptr<FreeTypeFont> font_;
    std::shared_ptr<Material> background_;
    std::shared_ptr<Material> text_;
    double smoothedFrame_ = 0.0;
    std::vector<GlVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace korvel
