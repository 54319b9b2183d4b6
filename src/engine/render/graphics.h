#pragma once

namespace korvel {

class RenderTexture;
class Texture;
class Texture2D;

// Picture copies done on the CPU: the engine model's counterpart of the GPU blits.
class Graphics {
  public:
    // Draws `source` over the whole of `destination`, scaled with bilinear filtering. A dead or
    // empty source leaves the destination transparent black.
    static void blit(const Texture& source, RenderTexture& destination);

    // Copies the render texture's pixels into `destination`, which takes its size.
    static void readPixels(const RenderTexture& source, Texture2D& destination);
};

}  // namespace korvel
