#pragma once

namespace korvel {

class Texture;

// An off-screen colour texture with a depth texture, reused for image effects and material
// blits; plus the textures those read (a source picture, the camera's linear depth).
struct GlScratchTarget {
    GlScratchTarget() = default;
    ~GlScratchTarget();
    GlScratchTarget(const GlScratchTarget&) = delete;
    GlScratchTarget& operator=(const GlScratchTarget&) = delete;

    // Makes the objects on first use and gives them this size.
    void resize(int width, int height);
    // Sends a texture's pixels (Texture2D or RenderTexture) to `source`.
    void uploadSource(const Texture& texture);
    // Sends one float a pixel, bottom row first, to `linearDepth`.
    void uploadDepth(int width, int height, const float* values);

    unsigned framebuffer = 0;
    unsigned color = 0;
    unsigned depthBuffer = 0;
    unsigned source = 0;
    unsigned depth = 0;  // linear depth for the shaders, 0 until uploaded
    int width = 0;
    int height = 0;
};

}  // namespace korvel
