/*
 * Checks the renderer's bookkeeping of GL textures and meshes as their engine objects are changed,
 * destroyed or dropped. The tests render frames around each change and compare the texture counts
 * for uploads, updates, frees and live objects, with pixels as a second witness. Counts add up
 * over a whole test, since the fixture keeps one renderer for it, so each expectation includes the
 * frames before it.
 */
#include <gtest/gtest.h>

#include "engine/render/texture2d.h"
#include "render/render_fixture.h"

namespace korvel::testing {
namespace {

using TextureUpload = RenderTest;

// Makes a new texture on each call, so two quads of one colour still count as two uploads.
std::shared_ptr<Texture2D> solid(Color c) {
    auto t = std::make_shared<Texture2D>(4, 4);
    t->fill(c);
    t->apply();
    return t;
}

std::shared_ptr<Material> textured(std::shared_ptr<Texture2D> texture) {
    auto m = std::make_shared<Material>("Unlit/Texture");
    m->setMainTexture(std::move(texture));
    return m;
}

TEST_F(TextureUpload, UploadsOnceAndAgainOnlyWhenChanged) {
    addOrthoCamera("cam");
    auto texture = solid(Color::red());
    addQuad("quad", textured(texture));
    render();
    render();
    // The second frame found the texture unchanged and sent nothing.
    EXPECT_EQ(renderer_->textures().counts().uploads, 1u);
    EXPECT_EQ(renderer_->textures().counts().updates, 0u);

    // New content for a known texture counts as an update, so uploads stays at 1.
    texture->fill(Color::green());
    texture->apply();
    render();
    EXPECT_EQ(renderer_->textures().counts().uploads, 1u);
    EXPECT_EQ(renderer_->textures().counts().updates, 1u);
    expectColor(pixel(32, 24), {0, 255, 0, 255});

    // A change of shape from 4 x 4 to 8 x 2 is counted as an update as well, the second one.
    texture->resize(8, 2);
    texture->fill(Color::blue());
    texture->apply();
    render();
    EXPECT_EQ(renderer_->textures().counts().updates, 2u);
    expectColor(pixel(32, 24), {0, 0, 255, 255});
}

TEST_F(TextureUpload, DestroyedAndDroppedTexturesFreeTheirGlObjects) {
    addOrthoCamera("cam");
    // The test keeps its own reference to this texture, so the first free must come from
    // destroyImmediate. The green one is held by its material alone and goes with node b.
    auto destroyed = solid(Color::red());
    Node& a = addQuad("a", textured(destroyed), {-0.5f, 0, 0}, 0.5f);
    Node& b = addQuad("b", textured(solid(Color::green())), {0.5f, 0, 0}, 0.5f);
    render();
    EXPECT_EQ(renderer_->textures().counts().live, 2u);

    destroyImmediate(*destroyed);
    render();
    EXPECT_EQ(renderer_->textures().counts().frees, 1u);
    // A dead texture draws as white, never as stale pixels.
    expectColor(pixel(20, 24), {255, 255, 255, 255});

    world().destroy(b);
    world().destroy(a);
    render();  // the destroys happen at the end of this frame's step
    render();
    EXPECT_EQ(renderer_->textures().counts().frees, 2u);
    EXPECT_EQ(renderer_->textures().counts().live, 0u);
    EXPECT_EQ(renderer_->meshes().live(), 1u);  // the fixture's quad is still held
}

TEST_F(TextureUpload, ThousandFramesOfContentComingAndGoingStayFlat) {
    addOrthoCamera("cam");
    render();
    // Taken after a first frame, so textures which that frame may create do not pass for growth.
    const std::size_t baseTextures = Texture2D::liveCount();
    // Content appears at frames 0, 10, ... 990 and goes at 5, 15, ... 995: 100 rounds, hence 100
    // uploads and 100 frees, with nothing left at the end.
    for (int frame = 0; frame < 1000; ++frame) {
        if (frame % 10 == 0) {
            Node& marker = world().createNode("marker");
            Node& picture = addQuad("picture", textured(solid(Color::red())), {}, 0.5f);
            // Put under the marker so that destroying the marker takes the picture along.
            picture.transform().setParent(&marker.transform());
            auto mesh = Mesh::createCube();
            Node& model = world().createNode("model", &marker);
            model.addComponent<MeshFilter>(mesh);
            model.addComponent<MeshRenderer>(std::make_shared<Material>("Standard"));
        }
        if (frame % 10 == 5)
            world().destroy(*world().find("marker"));
        world_.step();
        renderer_->render(world(), surface_->framebuffer(), kWidth, kHeight);
    }
    render();
    EXPECT_EQ(renderer_->textures().counts().live, 0u);
    EXPECT_EQ(renderer_->textures().counts().uploads, 100u);
    EXPECT_EQ(renderer_->textures().counts().frees, 100u);
    EXPECT_EQ(renderer_->meshes().live(), 1u);  // the fixture's quad; every cube went
    EXPECT_EQ(Texture2D::liveCount(), baseTextures);
}

}  // namespace
}  // namespace korvel::testing
