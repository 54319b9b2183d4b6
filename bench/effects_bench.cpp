// The deferred fog at 1280x720 against a plain copy of the same picture through the same
// material blit, in the same run: two worlds with the same cubes, drawn frame about frame; the
// ratio is fog frame time over copy frame time.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "effects/deferred_fog_effect.h"
#include "effects/effect_shaders.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/image_effect.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kRatioGoal = 1.5;

// The baseline: the picture copied through a textured material, nothing computed per pixel.
class CopyEffect : public ImageEffect {
  public:
    std::shared_ptr<Material> material = std::make_shared<Material>("Unlit/Texture");
    void onRenderImage(const RenderTexture& source, RenderTexture& destination,
                       const ImageEffectContext& context) override {
        context.blit(source, destination, *material);
    }
};

class Scene {
  public:
    Scene(bool fog, GlRenderer& renderer) : renderer_(renderer) {
        world_.screen().setSize(kWidth, kHeight);
        world_.renderSettings().fogMode = FogMode::Linear;
        world_.renderSettings().fogEndDistance = 40.0f;
        Node& cameraNode = world_.createNode("cam");
        cameraNode.transform().setPosition({0, 1, -5});
        auto& camera = cameraNode.addComponent<Camera>();
        camera.clearFlags = CameraClearFlags::SolidColor;
        camera.farClipPlane = 100.0f;
        if (fog)
            cameraNode.addComponent<DeferredFogEffect>().deferredFog =
                effectShader(world_.shaders(), kDeferredFogShader);
        else
            cameraNode.addComponent<CopyEffect>();
        for (int i = 0; i < 10; ++i) {
            Node& cube = world_.createNode("cube");
            cube.transform().setPosition({1.5f, 0, static_cast<float>(i) * 4.0f});
            cube.addComponent<MeshFilter>(Mesh::createCube());
            cube.addComponent<MeshRenderer>(std::make_shared<Material>("Standard"));
        }
    }

    void frame() {
        world_.step(1.0f / 30.0f);
        renderer_.render(world_, surface_.framebuffer(), kWidth, kHeight);
        benchmark::DoNotOptimize(readFramebufferPixels(surface_.framebuffer(), 1, 1));
    }

  private:
    World world_;
    GlOffscreenSurface surface_{kWidth, kHeight};
    // One renderer draws both worlds: the material blits of image effects go through the
    // renderer made last.
    GlRenderer& renderer_;
};

void BM_FogPassAgainstPlainCopy(benchmark::State& state) {
    log::setMinimumLevel(log::Level::Error);
    EglHeadlessContext context;
    GlRenderer renderer;
    Scene fog(true, renderer);
    Scene copy(false, renderer);
    fog.frame();
    copy.frame();
    enum { kFog, kCopy };
    bench::Turns<2> turns;
    for (auto _ : state) {
        turns.time(kFog, [&] { fog.frame(); });
        turns.time(kCopy, [&] { copy.frame(); });
    }
    state.counters["fog_ms"] = turns.meanMs(kFog, state.iterations());
    state.counters["copy_ms"] = turns.meanMs(kCopy, state.iterations());
    state.counters["ratio"] = turns.ratio(kFog, kCopy);
}

BENCHMARK(BM_FogPassAgainstPlainCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Fog frame vs plain copy frame, 1280x720", .limit = korvel::kRatioGoal}});
}
