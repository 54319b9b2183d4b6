/*
 * Exercises a component that cuts models along a plane by swapping the shader of their materials.
 * Each test builds a small scene, names a target node and enables the component, which links the
 * target's materials at once. Stepping the world then writes the plane, colour and width into
 * them, and disabling puts the former shaders back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "effects/clipping_plane.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// The tolerance absorbs the rounding left by rotating the up axis through Euler angles.
void expectVector(Vector4 actual, Vector4 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
    EXPECT_NEAR(actual.w, expected.w, 1e-5);
}

// Models under a target: two sharing a material, a skinned one, one on an inactive node; the
// plane starts disabled so that each test places it first.
struct Cut {
    // Comes first because the shader and node initialisers below use it.
    TestWorld w;
    const Shader* clipping = w->shaders().registerShader({"Test/Clipping", 2450, true, false});
    std::shared_ptr<Material> shared = std::make_shared<Material>("Standard");
    std::shared_ptr<Material> skinned = std::make_shared<Material>("Unlit/Texture");
    std::shared_ptr<Material> hidden = std::make_shared<Material>("Standard");
    Node& target = w->createNode("model");
    Node& planeNode = w->createNode("plane");
    ClippingPlane& plane = planeNode.addComponent<ClippingPlane>();

    Cut() {
        plane.setEnabled(false);
        plane.clippingShader = clipping;
        plane.clippingColor = {1, 0, 1, 1};
        plane.clippingWidth = 0.02f;
        mesh(target.createChild("a"), shared);
        // The same material again, one level deeper, so that the search has to go below direct
        // children and meet a duplicate.
        mesh(target.createChild("a").createChild("b"), shared);
        Node& s = target.createChild("skin");
        s.addComponent<SkinnedMeshRenderer>().setSharedMaterial(skinned);
        Node& off = target.createChild("off");
        mesh(off, hidden);
        off.setActive(false);
    }
    static void mesh(Node& node, std::shared_ptr<Material> material) {
        node.addComponent<MeshFilter>(Mesh::createCube());
        node.addComponent<MeshRenderer>(std::move(material));
    }
};

// The plane is (n, d), with n the node's up axis and d = -(n · position). Unrotated at height 2
// this gives (0, 1, 0, -2). Turning 90 degrees about x brings up to +z, so position (1, 0, 3)
// gives d = -3 and its x plays no part.
TEST(ClippingPlane, ThePlaneComesFromTheNodesUpAxisAndPosition) {
    struct Case {
        Vector3 position, euler;
        Vector4 plane;
    };
    const Case cases[] = {{{0, 2, 0}, {0, 0, 0}, {0, 1, 0, -2}},
                          {{1, 0, 3}, {90, 0, 0}, {0, 0, 1, -3}}};
    for (const Case& c : cases) {
        Cut cut;
        // The target is set before enabling, since that is when the materials are linked.
        cut.plane.targetedNode = cut.target;
        cut.planeNode.transform().setPosition(c.position);
        cut.planeNode.transform().setEulerAngles(c.euler);
        cut.plane.setEnabled(true);
        cut.w.step();
        expectVector(cut.plane.planeEquation, c.plane);
        expectVector(cut.shared->getVector("_ClippingPlane"), c.plane);
        EXPECT_EQ(cut.shared->getColor("_ClippingColor"), (Color{1, 0, 1, 1}));
        EXPECT_FLOAT_EQ(cut.shared->getFloat("_ClippingColorWidth"), 0.02f);
    }
}

TEST(ClippingPlane, EachMaterialOfTheActiveModelsIsLinkedOnceAndGetsItsShaderBack) {
    Cut cut;
    cut.plane.targetedNode = cut.target;
    cut.plane.setEnabled(true);
    // No step has run yet, so the linking is done by setEnabled itself. The check is fatal because
    // the next lines index the list.
    ASSERT_EQ(cut.plane.linkedMaterials.size(), 2u);
    EXPECT_EQ(cut.plane.linkedMaterials[0], cut.shared);
    EXPECT_EQ(cut.plane.linkedMaterials[1], cut.skinned);
    EXPECT_EQ(cut.shared->shader(), cut.clipping);
    EXPECT_EQ(cut.skinned->shader(), cut.clipping);
    EXPECT_EQ(cut.hidden->shader(), Shader::builtIn("Standard"));
    cut.w.step();
    // Checked after a step, since the properties are written then and not on linking.
    EXPECT_FALSE(cut.hidden->hasProperty("_ClippingPlane"));

    cut.plane.setEnabled(false);
    EXPECT_TRUE(cut.plane.linkedMaterials.empty());
    // The two materials began with different shaders, so each must get back its own and not a
    // common default.
    EXPECT_EQ(cut.shared->shader(), Shader::builtIn("Standard"));
    EXPECT_EQ(cut.skinned->shader(), Shader::builtIn("Unlit/Texture"));
}

TEST(ClippingPlane, WithoutATargetNothingIsLinkedOrWritten) {
    Cut cut;
    cut.plane.setEnabled(true);
    // Steps with no target set, which must neither fail nor touch the materials.
    cut.w.step(2);
    EXPECT_TRUE(cut.plane.linkedMaterials.empty());
    EXPECT_EQ(cut.shared->shader(), Shader::builtIn("Standard"));
    EXPECT_FALSE(cut.shared->hasProperty("_ClippingPlane"));
}

}  // namespace
}  // namespace korvel::testing
