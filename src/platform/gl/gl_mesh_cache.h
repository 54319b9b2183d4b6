#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace korvel {

class Mesh;

// The vertex layout of every draw: position, normal, uv, colour.
struct GlVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Color color = Color::white();
};

// A vertex array on the GPU with its index ranges, one per sub-mesh.
struct GlGeometry {
    unsigned vertexArray = 0;
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
    struct Range {
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::vector<Range> subMeshes;
};

void createGeometry(GlGeometry& geometry);
void destroyGeometry(GlGeometry& geometry);
// Replaces the buffers' contents.
void fillGeometry(GlGeometry& geometry, const std::vector<GlVertex>& vertices,
                  const std::vector<std::uint32_t>& indices);
void drawRange(const GlGeometry& geometry, GlGeometry::Range range);

// One vertex array per engine mesh, sent again when the mesh's version moved; meshes destroyed
// or held by nobody are freed by `collect`.
class GlMeshCache {
  public:
    GlMeshCache() = default;
    ~GlMeshCache();
    GlMeshCache(const GlMeshCache&) = delete;
    GlMeshCache& operator=(const GlMeshCache&) = delete;

    // Null for a dead or empty mesh.
    const GlGeometry* geometry(const std::shared_ptr<Mesh>& mesh);
    void collect();
    std::size_t live() const { return entries_.size(); }

  private:
    struct Entry {
        std::weak_ptr<Mesh> owner;
        GlGeometry geometry;
        std::uint64_t version = 0;
    };
    std::unordered_map<const Mesh*, Entry> entries_;
};

// Vertices and indices of a mesh in the renderer's layout.
void meshVertices(const Mesh& mesh, std::vector<GlVertex>& vertices,
                  std::vector<std::uint32_t>& indices, std::vector<GlGeometry::Range>& ranges);

}  // namespace korvel
