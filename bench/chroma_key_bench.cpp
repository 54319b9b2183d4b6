// One 1280 x 720 video frame drawn headless over the whole picture through the chroma-key shader,
// against the same frame through the unlit textured shader, in the same iterations: the ratio
// is keyed time over unlit time (goal: at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench_ratio.h"
#include "effects/effect_shaders.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader_registry.h"
#include "engine/render/texture2d.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Frames drawn per timed sample, so that one sample outweighs the read-back that ends it.
constexpr int kFramesPerSample = 20;

// A green-screen picture with a red square in its middle, as a keyed clip's frame looks.
std::shared_ptr<Texture2D> greenScreenFrame() {
    auto texture = std::make_shared<Texture2D>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool square = x > 480 && x < 800 && y > 200 && y < 520;
            texture->setPixel(x, y, square ? Color::red() : Color{0, 1, 0, 1});
        }
    texture->apply();
    return texture;
}

// A world whose one camera looks at one quad filling the picture.
struct Scene {
    explicit Scene(std::shared_ptr<Material> material) {
        world.screen().setSize(kWidth, kHeight);
        Node& cameraNode = world.createNode("camera");
        cameraNode.transform().setPosition({0, 0, -10});
        auto& camera = cameraNode.addComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1.0f;
        camera.clearFlags = CameraClearFlags::SolidColor;
        camera.backgroundColor = Color::blue();
        Node& quad = world.createNode("video");
        quad.transform().setLocalScale({2.0f * kWidth / kHeight, 2.0f, 1.0f});
        quad.addComponent<MeshFilter>(Mesh::createQuad());
        quad.addComponent<MeshRenderer>(std::move(material));
        world.step(1.0f / 60.0f);
    }
    World world;
};

double drawSample(GlRenderer& renderer, Scene& scene, const GlOffscreenSurface& surface) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kFramesPerSample; ++i)
        renderer.render(scene.world, surface.framebuffer(), kWidth, kHeight);
    // Reading a pixel waits for the frames to be drawn.
    benchmark::DoNotOptimize(readFramebufferPixels(surface.framebuffer(), 1, 1));
    return std::chrono::duration<double>(Clock::now() - t0).count() / kFramesPerSample;
}

void BM_ChromaKeyFrameAgainstUnlitTexture(benchmark::State& state) {
    EglHeadlessContext context;
    GlOffscreenSurface surface(kWidth, kHeight);
    GlRenderer renderer;
    const auto frame = greenScreenFrame();
    auto unlit = std::make_shared<Material>("Unlit/Texture");
    unlit->setMainTexture(frame);
    // The keyed quad's own shaders, outliving both scenes.
    ShaderRegistry shaders;
    auto keyed = std::make_shared<Material>(effectShader(shaders, kChromaKeyShader));
    keyed->setMainTexture(frame);
    keyed->setColor("_keyingColor", {0, 1, 0, 1});
    keyed->setFloat("_thresh", 0.3f);
    Scene plain(unlit);
    Scene chroma(keyed);
    // The texture's upload and both programs are made before timing.
    drawSample(renderer, plain, surface);
    drawSample(renderer, chroma, surface);
    double ours = 0.0;
    double baseline = 0.0;
    for (auto _ : state) {
        const double bare = drawSample(renderer, plain, surface);
        const double key = drawSample(renderer, chroma, surface);
        baseline += bare;
        ours += key;
        state.SetIterationTime(key);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["chroma_ms"] = ours / n * 1000.0;
    state.counters["unlit_ms"] = baseline / n * 1000.0;
    state.counters["ratio"] = ours / baseline;
}
BENCHMARK(BM_ChromaKeyFrameAgainstUnlitTexture)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Chroma-key frame vs unlit textured frame, 1280x720", .limit = 1.3}});
}
