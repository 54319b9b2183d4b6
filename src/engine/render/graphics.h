#pragma once

#include <functional>

namespace korvel {

class Material;
class RenderTexture;
class Texture;
class Texture2D;

// Picture copies done on the CPU: the engine model's counterpart of the GPU blits.
class Graphics {
  public:
    // Draws `source` over the whole of `destination`, scaled with bilinear filtering. A dead or
    // empty source leaves the destination transparent black.
    static void blit(const Texture& source, RenderTexture& destination);
    // Draws through a material. The renderer installs the handler that runs the material's
    // shader; without one the picture is copied as is.
    static void blit(const Texture& source, RenderTexture& destination, const Material& material);

    using MaterialBlit =
        std::function<void(const Texture& source, RenderTexture& destination, const Material&)>;
    // Returns the previous handler.
    static MaterialBlit setMaterialBlitHandler(MaterialBlit handler);

    // Copies the render texture's pixels into `destination`, which takes its size.
    static void readPixels(const RenderTexture& source, Texture2D& destination);
};

}  // namespace korvel
