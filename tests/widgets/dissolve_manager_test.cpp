/*
 * Steps a small world by a fixed time and checks how a DissolveManager swaps the shaders of a
 * group of models, moves the dissolve value and puts the shaders back. Each test builds a fresh
 * Models, calls Init, which collects the materials and switches them, then starts a run and steps
 * the world, since the value moves only as the world advances. Results are read from the component
 * and from the materials themselves.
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
#include "support/test_world.h"
#include "widgets/dissolve_manager.h"

namespace korvel::testing {
namespace {

// Two unit cubes under a root at y 1 (one unit high: extent 0.5), sharing one material; a
// third has a material of another shader.
struct Models {
    // Declared first because the members below create their nodes and shader in it. At 0.125 s a
    // step and speed 2, the dissolve value moves by 0.25 a step, so a full run takes four.
    TestWorld w{0.125f};
    const Shader* dissolveShader =
        w->shaders().registerShader({"Test/Dissolve", 2450, true, false});
    std::shared_ptr<Material> shared = std::make_shared<Material>("Standard");
    std::shared_ptr<Material> unlit = std::make_shared<Material>("Unlit/Color");
    Node& root = w->createNode("root3D");
    DissolveManager& dissolve = w->createNode("widget").addComponent<DissolveManager>();
    int callbacks = 0;

    Models() {
        root.transform().setPosition({0, 1, 0});
        cube("a", shared, {0, 0, 0});
        cube("b", shared, {0, 0, 0});
        cube("c", unlit, {0, 0, 0});
        dissolve.root3D = root;
        dissolve.dissolveShader = dissolveShader;
        dissolve.dissolveSpeed = 2.0f;
        dissolve.dissolveAmount = 1.0f;
        w.step();
    }
    void cube(const char* name, std::shared_ptr<Material> material, Vector3 at) {
        Node& node = root.createChild(name);
        node.transform().setLocalPosition(at);
        node.addComponent<MeshFilter>(Mesh::createCube());
        node.addComponent<MeshRenderer>(std::move(material));
    }
};

TEST(DissolveManager, InitSwitchesEachMaterialOnceWithTheBoxOfTheModels) {
    Models m;
    m.dissolve.Init();
    // Three cubes but two materials: the shared one is collected once.
    ASSERT_EQ(m.dissolve.root3DMaterials.size(), 2u);
    EXPECT_EQ(m.dissolve.oldShader, Shader::builtIn("Standard"));
    for (const auto& material : m.dissolve.root3DMaterials) {
        EXPECT_EQ(material->shader(), m.dissolveShader);
        EXPECT_FLOAT_EQ(material->getFloat("_boundingboxbottom"), 0.5f);
        EXPECT_FLOAT_EQ(material->getFloat("_boudingboxtop"), 1.5f);
        EXPECT_FLOAT_EQ(material->getFloat("_Dissolveamout"), 1.0f);
    }
}

TEST(DissolveManager, ARevealEndsWhenTheTimeTimesSpeedReachesOne) {
    Models m;
    m.dissolve.Init();
    m.dissolve.PlayUnDissolve([&] { ++m.callbacks; });
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        // Still running before each step, the fourth included, and over straight after it.
        EXPECT_TRUE(m.dissolve.dissolve) << i;
        m.w.step();
        EXPECT_FLOAT_EQ(m.dissolve.dissolveAmount, expected[i]);
        EXPECT_FLOAT_EQ(m.shared->getFloat("_Dissolveamout"), expected[i]);
    }
    EXPECT_FALSE(m.dissolve.dissolve);
    EXPECT_EQ(m.callbacks, 1);
    // Each material has its own shader back, whatever it was.
    EXPECT_EQ(m.shared->shader(), Shader::builtIn("Standard"));
    EXPECT_EQ(m.unlit->shader(), Shader::builtIn("Unlit/Color"));
    // Four more steps, a whole run's worth, must not call back again.
    m.w.step(4);
    EXPECT_EQ(m.callbacks, 1);
}

TEST(DissolveManager, ToggleGoesTheOtherWay) {
    struct Case {
        float from, to;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}}) {
        SCOPED_TRACE(c.from);
        // New models for each direction, because a finished run leaves its value behind.
        Models m;
        m.dissolve.dissolveAmount = c.from;
        m.dissolve.Init();
        m.dissolve.ToggleDissolve();
        EXPECT_EQ(m.dissolve.dissolveFactor, c.from == 0.0f ? 1 : -1);
        EXPECT_EQ(m.shared->shader(), m.dissolveShader);
        // Four steps cover the way between 0 and 1; the limit of ten only keeps a stuck run from
        // going on.
        ASSERT_TRUE(m.w.stepUntil([&] { return !m.dissolve.dissolve; }, 10));
        EXPECT_FLOAT_EQ(m.dissolve.dissolveAmount, c.to);
        EXPECT_EQ(m.shared->shader(), Shader::builtIn("Standard"));
    }
}

TEST(DissolveManager, WithoutModelsOrShaderNothingBreaks) {
    Models m;
    m.dissolve.root3D.reset();
    m.dissolve.Init();
    m.dissolve.PlayUnDissolve(nullptr);
    // One step more than a run needs: without materials the value still counts down to 0, and it
    // stays there.
    m.w.step(5);
    EXPECT_TRUE(m.dissolve.root3DMaterials.empty());
    EXPECT_FLOAT_EQ(m.dissolve.dissolveAmount, 0.0f);

    Models plain;
    plain.dissolve.dissolveShader = nullptr;
    plain.dissolve.Init();
    EXPECT_EQ(plain.shared->shader(), Shader::builtIn("Standard"));
    // Without a dissolve shader Init puts the materials on Standard. Only the unlit one shows it,
    // since the shared one is Standard before and after.
    EXPECT_EQ(plain.unlit->shader(), Shader::builtIn("Standard"));
    plain.dissolve.PlayUnDissolve(nullptr);
    plain.w.step(4);
    EXPECT_EQ(plain.unlit->shader(), Shader::builtIn("Unlit/Color"));
}

}  // namespace
}  // namespace korvel::testing
