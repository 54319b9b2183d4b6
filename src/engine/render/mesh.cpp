/*
 * Holds triangle meshes and builds the quad, cube and sphere. Vertex streams are public and filled
 * directly, while index lists go in through setTriangles, which checks them against the vertices
 * present at that moment, so vertices must come first. The normals and bounds are not kept up to
 * date by themselves: they are computed from the current data when asked for. Changes to the index
 * lists raise version_, and a shared counter tracks live meshes.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/math/mathf.h"

namespace korvel {

std::atomic<std::size_t>& Mesh::liveMeshes() {
    static std::atomic<std::size_t> count{0};
    return count;
}

Mesh::Mesh(const Mesh& other)
    : Asset(other),
      vertices(other.vertices),
      normals(other.normals),
      uv(other.uv),
      colors(other.colors),
      boneWeights(other.boneWeights),
      bindposes(other.bindposes),
      subMeshes_(other.subMeshes_),
      bounds_(other.bounds_) {
    ++liveMeshes();
}

Mesh::~Mesh() {
    // releaseResources has already counted out a mesh that was destroyed before its deletion.
    if (alive())
        --liveMeshes();
}

void Mesh::releaseResources() {
    clear();
    --liveMeshes();
}

void Mesh::setSubMeshCount(int count) {
    // At least one sub-mesh always remains, so sub-mesh 0 can be read and written on any mesh.
    // Shrinking discards the index lists at the end; growing adds empty ones.
    subMeshes_.resize(static_cast<std::size_t>(std::max(count, 1)));
    ++version_;
}

void Mesh::setTriangles(std::vector<std::uint32_t> indices, int subMesh) {
    if (subMesh < 0)
        return;
    // Writing to sub-mesh 2 of a mesh with one grows it to three and leaves sub-mesh 1 empty.
    if (subMesh >= subMeshCount())
        setSubMeshCount(subMesh + 1);
    // Integer division drops an incomplete last triangle: 7 indices become 7 / 3 * 3 = 6. The loop
    // below relies on this when it reads i + 1 and i + 2.
    indices.resize(indices.size() / 3 * 3);
    const auto count = static_cast<std::uint32_t>(vertices.size());
    std::vector<std::uint32_t> kept;
    kept.reserve(indices.size());
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        if (indices[i] < count && indices[i + 1] < count && indices[i + 2] < count)
            kept.insert(kept.end(), indices.begin() + static_cast<long>(i),
                        indices.begin() + static_cast<long>(i) + 3);
    }
    subMeshes_[static_cast<std::size_t>(subMesh)] = std::move(kept);
    ++version_;
}

const std::vector<std::uint32_t>& Mesh::triangles(int subMesh) const {
    static const std::vector<std::uint32_t> none;
    if (subMesh < 0 || subMesh >= subMeshCount())
        return none;
    return subMeshes_[static_cast<std::size_t>(subMesh)];
}

void Mesh::recalculateBounds() {
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    // Starts as a point at the first vertex; a default box could wrongly pull the origin into the
    // bounds.
    Bounds b(vertices.front(), Vector3::zero());
    for (const Vector3& v : vertices)
        b.encapsulate(v);
    bounds_ = b;
    ++version_;
}

// Adds each face's normal to its three corners, then normalises the sums. Vertices are indexed
// without a check, so the list must not have shrunk since setTriangles filtered the indices.
// Vertices that share a position but not an index keep separate normals, which leaves hard edges.
void Mesh::recalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero());
    for (const auto& tris : subMeshes_) {
        for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
            const Vector3 a = vertices[tris[i]], b = vertices[tris[i + 1]],
                          c = vertices[tris[i + 2]];
            // Clockwise front faces, as the engine winds them (left-handed).
            const Vector3 n = Vector3::Cross(b - a, c - a);
            // n is not normalised yet: its length is twice the triangle's area, so larger faces
            // weigh more in the sum.
            for (int k = 0; k < 3; ++k)
                normals[tris[i + k]] += n;
        }
    }
    for (Vector3& n : normals)
        n = n.normalized();
    ++version_;
}

void Mesh::clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    boneWeights.clear();
    bindposes.clear();
    // Back to one empty sub-mesh, not none, to keep the minimum that setSubMeshCount holds.
    subMeshes_.assign(1, {});
    bounds_ = {};
    ++version_;
}

std::shared_ptr<Mesh> Mesh::createQuad() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Quad";
    mesh->vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    mesh->normals.assign(4, Vector3::back());
    mesh->uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Corners are numbered bottom-left, bottom-right, top-left, top-right. For 0, 2, 1 the edges
    // are +y and +x, whose cross product is -z, matching the normals above.
    mesh->setTriangles({0, 2, 1, 2, 3, 1});
    mesh->recalculateBounds();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::createCube() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Cube";
    // One quad per face, so that every face has its own normal and full uv square.
    const Vector3 axes[6][3] = {
        {Vector3::right(), Vector3::up(), Vector3::forward()},
        {Vector3::left(), Vector3::up(), Vector3::back()},
        {Vector3::up(), Vector3::forward(), Vector3::right()},
        {Vector3::down(), Vector3::back(), Vector3::right()},
        {Vector3::forward(), Vector3::up(), Vector3::left()},
        {Vector3::back(), Vector3::up(), Vector3::right()},
    };
    std::vector<std::uint32_t> tris;
    for (const auto& face : axes) {
        const Vector3 n = face[0], up = face[1], right = face[2];
        const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i picks the right side and bit 1 the upper one: i = 2 gives sx = -0.5, sy =
            // 0.5 and uv (0, 1).
            const float sx = (i & 1) ? 0.5f : -0.5f;
            const float sy = (i & 2) ? 0.5f : -0.5f;
            mesh->vertices.push_back(n * 0.5f + right * sx + up * sy);
            mesh->normals.push_back(n);
            mesh->uv.push_back({sx + 0.5f, sy + 0.5f});
        }
        tris.insert(tris.end(), {base, base + 2, base + 1, base + 2, base + 3, base + 1});
    }
    mesh->setTriangles(std::move(tris));
    mesh->recalculateBounds();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::createSphere(int longitudeSegments, int latitudeSegments) {
    // Fewer than 3 segments around or 2 from pole to pole would enclose no volume; the lower
    // limits also keep the divisions below away from zero.
    const int lon = std::clamp(longitudeSegments, 3, 256);
    const int lat = std::clamp(latitudeSegments, 2, 256);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Sphere";
    for (int j = 0; j <= lat; ++j) {
        const float theta = Mathf::PI * j / lat;  // from the south pole up
        // Runs to lon inclusive: the last column repeats the first one's position with u = 1
        // instead of 0, so the texture does not run backwards across the seam. The default 24 x 16
        // sphere has 25 * 17 = 425 vertices.
        for (int i = 0; i <= lon; ++i) {
            const float phi = 2.0f * Mathf::PI * i / lon;
            const Vector3 n{std::sin(theta) * std::cos(phi), -std::cos(theta),
                            std::sin(theta) * std::sin(phi)};
            mesh->vertices.push_back(n * 0.5f);
            mesh->normals.push_back(n);
            mesh->uv.push_back({static_cast<float>(i) / lon, static_cast<float>(j) / lat});
        }
    }
    std::vector<std::uint32_t> tris;
    const auto row = static_cast<std::uint32_t>(lon + 1);
    for (int j = 0; j < lat; ++j) {
        for (int i = 0; i < lon; ++i) {
            const auto a = static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
            // b is the next vertex around, c the one above a, and d the one above b. In the pole
            // rows one triangle of each pair has no area, since all vertices of a pole coincide.
            const std::uint32_t b = a + 1, c = a + row, d = a + row + 1;
            tris.insert(tris.end(), {a, c, b, b, c, d});
        }
    }
    mesh->setTriangles(std::move(tris));
    mesh->recalculateBounds();
    return mesh;
}

}  // namespace korvel
