#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "platform/gl/gl_mesh_cache.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {

class Material;
class Mesh;
class Texture;

// One draw of a camera's frame, in the order the camera draws them.
struct GlRenderer::DrawItem {
    const GlGeometry* geometry = nullptr;  // null: `vertices` are drawn
    const Mesh* mesh = nullptr;            // the mesh of `geometry`
    GlGeometry::Range range;
    std::vector<GlVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::shared_ptr<Material> material;
    std::shared_ptr<Texture> mainTexture;
    Matrix4x4 model;
    int queue = 2000;
    int sortingOrder = 0;
    float distance = 0.0f;
    std::size_t order = 0;
};

}  // namespace korvel
