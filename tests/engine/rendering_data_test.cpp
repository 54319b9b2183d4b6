/*
 * Checks the data that drawing works from: meshes, materials and their shaders, skinned vertices
 * and the layout of text. Shaders are looked up by name, either in a world's own registry or among
 * the built-in ones, and an unknown name falls back to Standard with an error in the log.
 * Renderers share a material until one asks for its own copy. The skinning tests start from a
 * two-bone fixture, move the bones and compare bounds or baked vertices with positions worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture2d.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

void expectNear(Vector3 actual, Vector3 expected, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// The cube has 4 vertices for each of its 6 faces, so that edges keep separate normals. The sphere
// has (8 + 1) * (4 + 1) = 45, one more than the segments in both directions.
TEST(Mesh, BuiltInShapesHaveTheEngineSizesAndWinding) {
    struct {
        std::shared_ptr<Mesh> mesh;
        Vector3 size;
        std::size_t vertices;
    } cases[] = {{Mesh::createQuad(), {1, 1, 0}, 4},
                 {Mesh::createCube(), {1, 1, 1}, 24},
                 {Mesh::createSphere(8, 4), {1, 1, 1}, 45}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.mesh->name);
        EXPECT_EQ(c.mesh->vertices.size(), c.vertices);
        expectNear(c.mesh->bounds().size(), c.size);
        expectNear(c.mesh->bounds().center, {0, 0, 0});
        // Normals recomputed from the clockwise triangles point the way the shape's own do.
        const std::vector<Vector3> given = c.mesh->normals;
        // Overwrites the mesh's normals, which is why the given ones were copied first.
        c.mesh->recalculateNormals();
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (c.mesh->normals[i] == Vector3::zero())
                continue;  // a sphere's poles, where every triangle is degenerate
            // For unit normals this allows just under 60 degrees between them; triangles wound the
            // other way would give a negative value.
            EXPECT_GT(Vector3::Dot(given[i], c.mesh->normals[i]), 0.5f) << "vertex " << i;
        }
    }
    EXPECT_EQ(Mesh::createQuad()->normals.front(), Vector3::back()) << "the quad faces -z";
}

TEST(Mesh, TrianglesOutsideTheVerticesAreDropped) {
    Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three vertices allow indices 0 to 2, so the triangle with 7 goes as a whole, and the last
    // two indices don't make a triangle.
    mesh.setTriangles({0, 1, 2, 0, 1, 7, 2, 1});  // a bad index and a trailing pair
    EXPECT_EQ(mesh.triangles(), (std::vector<std::uint32_t>{0, 1, 2}));
    // Filling sub-mesh 2 raises the count to 3 and leaves sub-mesh 1 empty in between.
    mesh.setTriangles({2, 1, 0}, 2);
    EXPECT_EQ(mesh.subMeshCount(), 3);
    EXPECT_TRUE(mesh.triangles(1).empty());
    // An index outside the sub-meshes gives an empty list, just like an empty sub-mesh.
    EXPECT_TRUE(mesh.triangles(-1).empty());
    EXPECT_TRUE(mesh.triangles(9).empty());
}

TEST(Material, NamedParametersAndKeywords) {
    Material m("Unlit/Transparent");
    EXPECT_EQ(m.shader()->name(), "Unlit/Transparent");
    EXPECT_TRUE(m.shader()->transparent());
    EXPECT_EQ(m.renderQueue(), 3000);
    EXPECT_EQ(m.color(), Color::white());
    // Names that were never set read as zero, clear or empty.
    EXPECT_EQ(m.getColor("_Never"), Color::clear());
    EXPECT_EQ(m.getFloat("_Never"), 0.0f);
    EXPECT_TRUE(m.getVectorArray("_Never").empty());

    // Changes to a material raise its version; the test asks only that it grows, not by how much.
    const auto before = m.version();
    m.setFloat("_Dissolveamout", 0.25f);
    m.setVector("_ClippingPlane", {0, 1, 0, -2});
    m.setVectorArray("_FrustumCorners", {{1, 0, 0, 0}, {0, 1, 0, 0}});
    auto texture = std::make_shared<Texture2D>(2, 2);
    m.setMainTexture(texture);
    m.enableKeyword("CHROMA");
    EXPECT_GT(m.version(), before);
    EXPECT_EQ(m.getFloat("_Dissolveamout"), 0.25f);
    EXPECT_EQ(m.getVector("_ClippingPlane"), Vector4(0, 1, 0, -2));
    EXPECT_EQ(m.getVectorArray("_FrustumCorners").size(), 2u);
    EXPECT_EQ(m.mainTexture(), texture);
    EXPECT_TRUE(m.hasProperty("_MainTex"));
    EXPECT_TRUE(m.isKeywordEnabled("CHROMA"));
    m.disableKeyword("CHROMA");
    EXPECT_FALSE(m.isKeywordEnabled("CHROMA"));

    m.setShader(nullptr);
    EXPECT_EQ(m.shader()->name(), "Unlit/Transparent") << "a missing shader is refused";
}

TEST(Material, UnknownShaderFallsBackToStandardAndRegisteredOnesAreFound) {
    TestWorld w;  // captures the log
    Material m("No/Such");
    EXPECT_EQ(m.shader()->name(), "Standard");
    EXPECT_TRUE(m.shader()->lit());
    EXPECT_TRUE(w.log().contains(log::Level::Error, "No/Such"));

    const Shader* chroma = w->shaders().registerShader({"Test/ChromaKey", 3000, false, true});
    EXPECT_EQ(w->shaders().find("Test/ChromaKey"), chroma);
    // The name is the key: registering it again returns the first shader and ignores the new
    // settings.
    EXPECT_EQ(w->shaders().registerShader({"Test/ChromaKey", 1000, true, false}), chroma);
    EXPECT_EQ(chroma->renderQueue(), 3000) << "a second registration changes nothing";
    EXPECT_EQ(Material(w->shaders(), "Test/ChromaKey").shader(), chroma);
    EXPECT_EQ(w->shaders().registerShader({"Standard", 3000, false, true}),
              Shader::builtIn("Standard"))
        << "a built-in name keeps the built-in shader";
}

// Each world has its own registry, and only the built-in shaders are common to both, as the last
// check shows.
TEST(ShaderRegistry, TwoWorldsDoNotSeeEachOthersRegistrations) {
    TestWorld w;  // captures the log
    World other;
    const Shader* glow = w->shaders().registerShader({"Test/Glow", 3000, false, true});
    EXPECT_EQ(other.shaders().find("Test/Glow"), nullptr);
    EXPECT_EQ(Material(other.shaders(), "Test/Glow").shader(), Shader::builtIn("Standard"));
    EXPECT_TRUE(w.log().contains(log::Level::Error, "Test/Glow"));
    EXPECT_EQ(Material("Test/Glow").shader(), Shader::builtIn("Standard"))
        << "a material made without a world knows only the built-in shaders";

    // The name is still free in this world, so it gets a separate shader with its own settings,
    // and the one in the first world stays as it was.
    const Shader* otherGlow = other.shaders().registerShader({"Test/Glow", 2000, true, false});
    EXPECT_NE(otherGlow, glow);
    EXPECT_EQ(otherGlow->renderQueue(), 2000);
    EXPECT_EQ(glow->renderQueue(), 3000);
    EXPECT_EQ(w->shaders().find("Test/Glow"), glow);
    EXPECT_EQ(other.shaders().find("Unlit/Texture"), w->shaders().find("Unlit/Texture"));
}

TEST(Material, RenderersShareMaterialsUntilOneAsksForItsOwn) {
    TestWorld w;
    auto shared = std::make_shared<Material>("Standard");
    shared->name = "Wood";
    auto& a = w->createNode("a").addComponent<MeshRenderer>(shared);
    auto& b = w->createNode("b").addComponent<MeshRenderer>(shared);

    // The first request makes the copy and puts it in use on this renderer alone; b keeps the
    // shared one.
    auto own = a.material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name, "Wood (Instance)");
    EXPECT_EQ(a.material(), own) << "asked again, the same copy";
    own->setColor(Color::red());
    EXPECT_EQ(shared->color(), Color::white());
    EXPECT_EQ(b.sharedMaterial(), shared);

    // Setting a shared material drops the private copy, so the next request makes a new one.
    a.setSharedMaterial(shared);
    EXPECT_EQ(a.sharedMaterial(), shared);
    EXPECT_NE(a.material(), shared) << "a new shared material is copied again when asked";
}

TEST(Material, LiveCountFallsWhenDestroyed) {
    const std::size_t base = Material::liveCount();
    auto m = std::make_shared<Material>("Standard");
    auto copy = std::make_shared<Material>(*m);
    EXPECT_EQ(Material::liveCount(), base + 2);
    // Lowers the count while m still holds the object; the reset further down must not lower it
    // again.
    destroyImmediate(*m);
    EXPECT_EQ(Material::liveCount(), base + 1);
    copy.reset();
    m.reset();
    EXPECT_EQ(Material::liveCount(), base);
}

// Two bones along x; each of the two vertices follows one bone fully.
class SkinnedTest : public ::testing::Test {
  protected:
    // Builds the rest pose. The knee must be in place before the bind poses are taken, because
    // those matrices record where the bones stand when the mesh is attached.
    SkinnedTest()
        : model(w->createNode("model")),
          skin(model.createChild("skin")),
          hip(model.createChild("Hip")),
          knee(hip.createChild("Knee")) {
        knee.transform().setLocalPosition({1, 0, 0});
        auto mesh = std::make_shared<Mesh>();
        mesh->vertices = {{0, 0, 0}, {1, 0, 0}};
        mesh->normals = {{0, 1, 0}, {0, 1, 0}};
        // toHip sets only its weight and relies on the default bone index 0, the hip.
        BoneWeight toHip, toKnee;
        toHip.weight = {1, 0, 0, 0};
        toKnee.boneIndex = {1, 0, 0, 0};
        toKnee.weight = {1, 0, 0, 0};
        mesh->boneWeights = {toHip, toKnee};
        // Each matrix takes a vertex from its rest position into the space of its bone. The model
        // and the skin stand at the origin, so mesh space and world space are the same here.
        mesh->bindposes = {hip.transform().worldToLocalMatrix(),
                           knee.transform().worldToLocalMatrix()};
        renderer = &skin.addComponent<SkinnedMeshRenderer>();
        renderer->sharedMesh = mesh;
        renderer->setBones({&hip, &knee});
        renderer->setRootBone(&hip);
    }

    // Has to be declared first: members are initialised in this order, and the nodes below are
    // created from the world.
    TestWorld w;
    Node& model;
    Node& skin;
    Node& hip;
    Node& knee;
    SkinnedMeshRenderer* renderer;
};

TEST_F(SkinnedTest, VerticesFollowTheirBones) {
    expectNear(renderer->bounds().max(), {1, 0, 0});
    knee.transform().setLocalPosition({1, 2, 0});
    expectNear(renderer->bounds().max(), {1, 2, 0});
    hip.transform().setLocalEulerAngles({0, 0, 90});  // the whole leg turns up
    Mesh baked;
    renderer->bakeMesh(baked);
    ASSERT_EQ(baked.vertices.size(), 2u);
    expectNear(baked.vertices[0], {0, 0, 0});
    // The knee's vertex stands at (1, 2, 0), and a quarter turn about z takes (x, y) to (-y, x),
    // which gives (-2, 1, 0). The normal (0, 1, 0) turns to (-1, 0, 0) in the same way.
    expectNear(baked.vertices[1], {-2, 1, 0});
    expectNear(baked.normals[1], {-1, 0, 0});
}

TEST_F(SkinnedTest, ACloneFindsItsOwnBones) {
    Node& copy = w->instantiate(model);
    auto* copied = copy.find("skin")->getComponent<SkinnedMeshRenderer>();
    ASSERT_NE(copied, nullptr);
    // References to nodes inside the cloned tree are redirected to the matching nodes of the copy,
    // while the mesh stays shared.
    EXPECT_EQ(copied->bones(), (std::vector<Node*>{copy.find("Hip"), copy.find("Hip/Knee")}));
    EXPECT_EQ(copied->rootBone(), copy.find("Hip"));
    EXPECT_EQ(copied->sharedMesh, renderer->sharedMesh);

    copy.find("Hip/Knee")->transform().setLocalPosition({1, 3, 0});
    expectNear(copied->bounds().max(), {1, 3, 0});
    expectNear(renderer->bounds().max(), {1, 0, 0});  // the original's bones did not move
}

TEST_F(SkinnedTest, AMissingBoneLeavesItsVerticesWithTheRenderer) {
    w->destroyImmediate(knee);
    skin.transform().setLocalPosition({0, 0, 5});
    const Bounds b = renderer->bounds();
    // Vertex 1 has lost its bone and moves with the skin node, from (1, 0, 0) to (1, 0, 5); vertex
    // 0 still follows the hip.
    expectNear(b.max(), {1, 0, 5});
    // The slot stays in the list as null, so the bone indices stored in the mesh keep their
    // meaning.
    EXPECT_EQ(renderer->bones()[1], nullptr);
}

TEST(TextMesh, LinesSkipTagsAndCountCodePoints) {
    TestWorld w;
    auto& text = w->createNode("label").addComponent<TextMesh>();
    text.text = "<color=red>Hé</color>llo\nça va";
    EXPECT_EQ(text.lineCount(), 2);
    // Without its tags the first line reads Héllo, 5 code points although é takes two bytes; the
    // second line has 5 as well.
    EXPECT_EQ(text.longestLine(), 5);
    text.richText = false;
    // The tags now count as text: 11 + 2 + 8 + 3 = 24.
    EXPECT_EQ(text.longestLine(), 24);

    text.richText = true;
    text.text = "abcde";
    text.fontSize = 20;  // one em is 2 units
    text.anchor = TextAnchor::MiddleCenter;
    const Bounds b = text.bounds();
    expectNear(b.center, {0, 0, 0});
    // Five characters fill 6 units, so each is 1.2 wide, or 0.6 em; one line is one em high.
    expectNear(b.size(), {6, 2, 0});
    text.anchor = TextAnchor::UpperLeft;
    // The anchor is now the top left corner, so the text runs right and down from the node.
    expectNear(text.bounds().min(), {0, -2, 0});
}

}  // namespace
}  // namespace korvel
