/*
 * Sets up a small headless GL world for render tests and reads back what was drawn. A test adds
 * cameras and quads to the world and calls render(), which steps the world, draws it and copies
 * the framebuffer into pixels_; pixel() and expectColor() then check single points of that copy.
 * The EGL context lives as long as the suite, while world, surface and renderer are new for each
 * test.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/math/color.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "platform/gl/egl_headless_context.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/gl/gl_renderer.h"
#include "support/test_world.h"

namespace korvel::testing {

struct Rgba {
    int r, g, b, a;
};

// A world drawn headless into a small offscreen surface; one EGL context serves the suite.
class RenderTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    static void SetUpTestSuite() { context_ = new EglHeadlessContext(); }
    static void TearDownTestSuite() {
        delete context_;
        context_ = nullptr;
    }

    void SetUp() override {
        world_->screen().setSize(kWidth, kHeight);
        surface_ = std::make_unique<GlOffscreenSurface>(kWidth, kHeight);
        renderer_ = std::make_unique<GlRenderer>();
    }
    void TearDown() override {
        // Fails a test whose frames raised GL errors even if its pixels were right; read first, as
        // the count goes with the renderer.
        EXPECT_EQ(renderer_->glErrors(), 0u);
        renderer_.reset();
        surface_.reset();
    }

    World& world() { return world_.world(); }

    // Orthographic camera at z = -10 looking along +z, showing x in -size*aspect..size*aspect.
    Camera& addOrthoCamera(const std::string& name, float size = 1.0f,
                           Color clear = Color::black()) {
        Node& node = world().createNode(name);
        node.transform().setPosition({0, 0, -10});
        auto& camera = node.addComponent<Camera>();
        camera.orthographic = true;
        // Half the view's height: size 1 shows y -1..1, so 24 pixels a unit on 48 rows, and x
        // reaches 64 / 48 = 1.33 either side.
        camera.orthographicSize = size;
        camera.clearFlags = CameraClearFlags::SolidColor;
        camera.backgroundColor = clear;
        return camera;
    }

    // A quad of `size` at `position`, facing the cameras above.
    Node& addQuad(const std::string& name, std::shared_ptr<Material> material,
                  Vector3 position = {}, float size = 1.0f) {
        Node& node = world().createNode(name);
        node.transform().setPosition(position);
        node.transform().setLocalScale({size, size, 1});
        node.addComponent<MeshFilter>(quad_);
        node.addComponent<MeshRenderer>(std::move(material));
        return node;
    }

    static std::shared_ptr<Material> colorMaterial(Color c) {
        auto m = std::make_shared<Material>("Unlit/Color");
        m->setColor(c);
        return m;
    }

    // Must run before pixel(), and again after each change a test wants to see.
    void render() {
        world_.step();
        renderer_->render(world(), surface_->framebuffer(), kWidth, kHeight);
        pixels_ = readFramebufferPixels(surface_->framebuffer(), kWidth, kHeight);
    }

    // From the bottom-left, as screen positions are.
    Rgba pixel(int x, int y) const {
        // Four bytes a pixel: (32, 24) starts at (24 * 64 + 32) * 4 = 6272. Keep x in 0..63 and y
        // in 0..47, or the index lands in another row or past the end.
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }

    static EglHeadlessContext* context_;
    TestWorld world_;
    // Shared by the quads of a test and held until the fixture goes, so it stays alive when their
    // nodes are destroyed.
    std::shared_ptr<Mesh> quad_ = Mesh::createQuad();
    std::unique_ptr<GlOffscreenSurface> surface_;
    std::unique_ptr<GlRenderer> renderer_;
    std::vector<std::uint8_t> pixels_;
};

// Alpha is not compared; the tolerance absorbs rounding to 8 bits.
inline void expectColor(Rgba actual, Rgba expected, int tolerance = 3) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

}  // namespace korvel::testing
