#pragma once

namespace korvel {

class Material;
class RenderTexture;
class Texture;

// Draws a picture through a material's shader: what a renderer offers the image effects of the
// cameras it draws.
class MaterialBlitter {
  public:
    virtual void blit(const Texture& source, RenderTexture& destination,
                      const Material& material) = 0;

  protected:
    ~MaterialBlitter() = default;
};

}  // namespace korvel
