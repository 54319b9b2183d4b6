// Fitting a 100k-vertex model into the reference cube of the fullscreen 3D view, against its
// floor: two bare unions of the world bounds of the model's renderers, the measuring the fitting
// cannot do without. The goal is at most 1.3 times the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ar/resize_bounding_box.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"

namespace korvel {
namespace {

constexpr int kGroups = 10;
constexpr int kPartsPerGroup = 10;
constexpr int kVerticesPerPart = 1000;

std::shared_ptr<Mesh> partMesh(int seed) {
    std::vector<Vector3> vertices;
    vertices.reserve(kVerticesPerPart);
    for (int i = 0; i < kVerticesPerPart; ++i) {
        const float t = static_cast<float>(i + seed);
        vertices.push_back({std::sin(t) * 0.5f, std::cos(t * 0.7f) * 0.5f, std::sin(t * 1.3f)});
    }
    std::vector<std::uint32_t> triangles;
    for (std::uint32_t i = 0; i + 2 < kVerticesPerPart; i += 3)
        triangles.insert(triangles.end(), {i, i + 1, i + 2});
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = std::move(vertices);
    mesh->setTriangles(std::move(triangles));
    mesh->recalculateBounds();
    return mesh;
}

// A model of kGroups x kPartsPerGroup parts of kVerticesPerPart vertices each, nested as files
// give them, with the view's reference cube and container.
struct Scene {
    World world;
    Node* model = nullptr;
    Node* cube = nullptr;
    Node* container = nullptr;
    ResizeBoundingBox* fitter = nullptr;

    Scene() {
        auto material = std::make_shared<Material>("Standard");
        model = &world.createNode("model");
        for (int g = 0; g < kGroups; ++g) {
            Node& group = model->createChild("group");
            group.transform().setLocalPosition({static_cast<float>(g), 0, 0});
            group.transform().setLocalRotation(Quaternion::Euler(0, 10.0f * g, 0));
            for (int p = 0; p < kPartsPerGroup; ++p) {
                Node& part = group.createChild("part");
                part.transform().setLocalPosition({0, static_cast<float>(p) * 0.3f, 0});
                part.addComponent<MeshFilter>(partMesh(g * kPartsPerGroup + p));
                part.addComponent<MeshRenderer>(material);
            }
        }
        Node& holder = world.createNode("CameraOBJContainer");
        holder.transform().setPosition({0, 1000, 0});
        container = &holder.createChild("FS_OBJ_container").createChild("ObjContainer0");
        Node& floor = holder.createChild("floor");
        floor.transform().setLocalPosition({0, -4, 0});
        cube = &floor.createChild("cubeEtalon");
        cube->transform().setLocalPosition({0, 4, 0});
        cube->transform().setLocalScale({8, 8, 8});
        cube->addComponent<MeshFilter>(Mesh::createCube());
        cube->addComponent<MeshRenderer>(material);
        cube->setActive(false);
        fitter = &world.createNode("ResizeBoundingBox").addComponent<ResizeBoundingBox>();
        world.step(1.0f / 60.0f);
        // Both measures run on the model where a fitting leaves it, in its container.
        fitter->SetResize(container, model, cube, nullptr);
    }
};

Bounds unionOfRenderers(const Node& node) {
    Bounds bounds;
    bool first = true;
    for (const Renderer* renderer : node.getComponentsInChildren<Renderer>()) {
        if (first)
            bounds = renderer->bounds();
        else
            bounds.encapsulate(renderer->bounds());
        first = false;
    }
    return bounds;
}

void BM_SetResize(benchmark::State& state) {
    log::setMinimumLevel(log::Level::Error);
    Scene scene;
    for (auto _ : state) {
        scene.fitter->SetResize(scene.container, scene.model, scene.cube, nullptr);
        benchmark::DoNotOptimize(scene.fitter->boundsTarget);
    }
    state.counters["vertices"] = kGroups * kPartsPerGroup * kVerticesPerPart;
}
BENCHMARK(BM_SetResize);

void BM_TwoBareUnions(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unionOfRenderers(*scene.model));
        benchmark::DoNotOptimize(unionOfRenderers(*scene.model));
    }
}
BENCHMARK(BM_TwoBareUnions);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
