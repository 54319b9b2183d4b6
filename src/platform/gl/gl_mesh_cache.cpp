/*
 * Turns engine meshes into GL vertex arrays and draws ranges of them. The free functions handle
 * one GlGeometry: create it once, fill it as often as needed, draw its ranges, then destroy it.
 * GlMeshCache builds on them, keyed by mesh address, and uses meshVertices to convert a mesh whose
 * version differs from the one it stored. GlGeometry has no destructor, so GL objects are freed by
 * explicit calls, which need the GL context to be current.
 */
#include "platform/gl/gl_mesh_cache.h"

#include <cstddef>

#include "engine/render/mesh.h"
#include "platform/gl/gl_api.h"

namespace korvel {

// Attribute numbers 0 to 3 must match the names GlProgram binds before linking. Each pointer call
// records the buffer bound at that moment, and the vertex array remembers the index buffer, so
// this setup survives later refills of the same buffers.
void createGeometry(GlGeometry& geometry) {
    glGenVertexArrays(1, &geometry.vertexArray);
    glGenBuffers(1, &geometry.vertexBuffer);
    glGenBuffers(1, &geometry.indexBuffer);
    glBindVertexArray(geometry.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, geometry.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry.indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(GlVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GlVertex, color)));
    glBindVertexArray(0);
}

// Resetting to an empty geometry makes a second call harmless, since GL ignores the name 0 when
// deleting. It also drops the sub-mesh ranges.
void destroyGeometry(GlGeometry& geometry) {
    glDeleteBuffers(1, &geometry.indexBuffer);
    glDeleteBuffers(1, &geometry.vertexBuffer);
    glDeleteVertexArrays(1, &geometry.vertexArray);
    geometry = {};
}

void fillGeometry(GlGeometry& geometry, const std::vector<GlVertex>& vertices,
                  const std::vector<std::uint32_t>& indices) {
    // Binding the vertex array also brings back its index buffer, which is why only the vertex
    // buffer is bound by hand before both uploads.
    glBindVertexArray(geometry.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, geometry.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GlVertex)),
                 vertices.data(), GL_DYNAMIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
}

void drawRange(const GlGeometry& geometry, GlGeometry::Range range) {
    if (range.count == 0)
        return;
    glBindVertexArray(geometry.vertexArray);
    // GL wants a byte offset into the index buffer here: a range starting at index 6 begins at
    // byte 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(range.first * sizeof(std::uint32_t)));
    glBindVertexArray(0);
}

// Normals, uvs and colours may be shorter than the positions, and the gaps get defaults. All
// sub-meshes share one vertex list and one index list.
void meshVertices(const Mesh& mesh, std::vector<GlVertex>& vertices,
                  std::vector<std::uint32_t>& indices, std::vector<GlGeometry::Range>& ranges) {
    vertices.resize(mesh.vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        GlVertex& v = vertices[i];
        v.position = mesh.vertices[i];
        v.normal = i < mesh.normals.size() ? mesh.normals[i] : Vector3(0, 0, -1);
        v.uv = i < mesh.uv.size() ? mesh.uv[i] : Vector2();
        v.color = i < mesh.colors.size() ? mesh.colors[i] : Color::white();
    }
    indices.clear();
    ranges.clear();
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& triangles = mesh.triangles(s);
        // The range is recorded before its indices are appended, while the size is still its
        // start: sub-meshes of 6 and 3 indices give {0, 6} and {6, 3}.
        ranges.push_back({indices.size(), triangles.size()});
        indices.insert(indices.end(), triangles.begin(), triangles.end());
    }
}

GlMeshCache::~GlMeshCache() {
    for (auto& [key, entry] : entries_)
        destroyGeometry(entry.geometry);
}

// The pointer stays valid while other meshes are added, but not once this entry is erased here or
// by collect, so callers should not keep it across frames.
const GlGeometry* GlMeshCache::geometry(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh || !mesh->alive() || mesh->vertices.empty())
        return nullptr;
    auto it = entries_.find(mesh.get());
    // A new mesh can be allocated at the address of a freed one. The weak owner exposes this, and
    // the old entry is destroyed rather than passed off as the new mesh.
    if (it != entries_.end() && it->second.owner.lock() != mesh) {
        destroyGeometry(it->second.geometry);
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) {
        Entry entry;
        entry.owner = mesh;
        createGeometry(entry.geometry);
        it = entries_.emplace(mesh.get(), entry).first;
    }
    Entry& entry = it->second;
    // Refilling also rewrites the sub-mesh ranges, so they stay in step with the uploaded indices.
    if (entry.version != mesh->version()) {
        std::vector<GlVertex> vertices;
        std::vector<std::uint32_t> indices;
        meshVertices(*mesh, vertices, indices, entry.geometry.subMeshes);
        fillGeometry(entry.geometry, vertices, indices);
        entry.version = mesh->version();
    }
    return &entry.geometry;
}

void GlMeshCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto owner = it->second.owner.lock();
        // A mesh can still be held by someone after it was destroyed, so both tests are needed.
        if (owner && owner->alive()) {
            ++it;
        } else {
            destroyGeometry(it->second.geometry);
            it = entries_.erase(it);
        }
    }
}

}  // namespace korvel
