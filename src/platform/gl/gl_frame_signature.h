#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace korvel {

class Material;
class Mesh;
class Node;
class Texture;
class World;

// What a frame would show, condensed into a number: two frames of the same signature look the
// same, so a window need not draw the second one again. It takes in what the renderer and its
// passes read: the active nodes with their transforms and layers, each component's enabled state
// and, for the components that are drawn (cameras and their backgrounds, renderers, lights, the
// UI's canvases and graphics), the settings the drawing reads; materials, meshes and textures by
// identity and version; the fog and the ambient light.
class GlFrameSignature {
  public:
    void add(const void* data, std::size_t size);
    template <class T>
    requires std::is_trivially_copyable_v<T>
    void add(const T& value) { add(&value, sizeof value); }
    void addText(std::string_view text);
    void addTexture(const Texture* texture);
    void addMaterial(const Material* material);
    void addMesh(const Mesh* mesh);
    // Something is drawn whose look its state does not tell (an image effect, a live statistic):
    // the signature differs from every other one.
    void addUnknown();

    // The scene of `world` as the renderer draws it onto a `width` × `height` screen.
    void addScene(const World& world, int width, int height);

    std::uint64_t value() const { return hash_; }

  private:
    void addNode(const Node& node);

    std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace korvel
