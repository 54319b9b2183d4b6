#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace korvel {

class RenderTexture;
class Texture;

// Counts of the texture objects the renderer made, for leak checks and tests.
struct GlTextureCounts {
    std::size_t uploads = 0;  // textures created and filled for the first time
    std::size_t updates = 0;  // pixels sent again because the texture changed
    std::size_t frees = 0;    // GL textures deleted after their texture died
    std::size_t live = 0;
};

// One GL texture per engine texture, uploaded on first use and again whenever the texture's
// version moved. Entries of textures that were destroyed, or that nobody holds any more, are
// deleted by `collect`. Render textures also get a framebuffer when a camera draws into them.
class GlTextureCache {
  public:
    GlTextureCache();
    ~GlTextureCache();
    GlTextureCache(const GlTextureCache&) = delete;
    GlTextureCache& operator=(const GlTextureCache&) = delete;

    // Binds the GL texture showing `texture` (a white pixel for a null or dead one) to the
    // active unit and returns it.
    unsigned bind(const std::shared_ptr<Texture>& texture);
    unsigned white() const { return white_; }

    // The framebuffer drawing into `target` (created with its size and depth buffer).
    unsigned framebuffer(const std::shared_ptr<RenderTexture>& target);
    // Copies what was drawn into `target` back into its pixels, so that engine code reading them
    // sees the frame; the GL copy stays current.
    void readBack(const std::shared_ptr<RenderTexture>& target);

    void collect();
    const GlTextureCounts& counts() const { return counts_; }

  private:
    struct Entry {
        std::weak_ptr<Texture> owner;
        unsigned texture = 0;
        unsigned framebuffer = 0;
        unsigned depth = 0;
        int width = 0;
        int height = 0;
        unsigned long long version = 0;
    };

    Entry& entryFor(const std::shared_ptr<Texture>& texture);
    void upload(Entry& entry, const Texture& texture, bool first);
    void release(Entry& entry);

    std::unordered_map<const Texture*, Entry> entries_;
    unsigned white_ = 0;
    GlTextureCounts counts_;
};

}  // namespace korvel
