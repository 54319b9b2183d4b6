#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/asset.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector.h"

namespace korvel {

// Up to four bones moving one vertex; weights sum to 1 for a skinned vertex.
struct BoneWeight {
    std::array<int, 4> boneIndex{0, 0, 0, 0};
    std::array<float, 4> weight{0, 0, 0, 0};
};

// Triangle mesh: vertex streams, one index list per sub-mesh (one material each), and for
// skinned models the bone weights and bind poses. Built-in shapes follow the engine's own:
// a 1 x 1 quad in the xy plane facing -z, a unit cube and a sphere of diameter 1.
class Mesh : public Asset {
  public:
    Mesh() { ++liveMeshes(); }
    Mesh(const Mesh& other);
    ~Mesh() override;

    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<BoneWeight> boneWeights;
    // Inverse of each bone's local-to-mesh matrix in the bind pose.
    std::vector<Matrix4x4> bindposes;

    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    void setSubMeshCount(int count);
    // Indices outside the vertex list are dropped with their triangle.
    void setTriangles(std::vector<std::uint32_t> indices, int subMesh = 0);
    const std::vector<std::uint32_t>& triangles(int subMesh = 0) const;

    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& b) { bounds_ = b; }
    void recalculateBounds();
    // Smooth normals, the average of the faces around each vertex.
    void recalculateNormals();
    void clear();

    // Raised by every change through the methods above and by `markChanged`.
    std::uint64_t version() const { return version_; }
    void markChanged() { ++version_; }

    static std::shared_ptr<Mesh> createQuad();
    static std::shared_ptr<Mesh> createCube();
    static std::shared_ptr<Mesh> createSphere(int longitudeSegments = 24,
                                              int latitudeSegments = 16);

    static std::size_t liveCount() { return liveMeshes().load(); }

  protected:
    void releaseResources() override;

  private:
    static std::atomic<std::size_t>& liveMeshes();

    std::vector<std::vector<std::uint32_t>> subMeshes_{1};
    Bounds bounds_;
    std::uint64_t version_ = 1;
};

}  // namespace korvel
