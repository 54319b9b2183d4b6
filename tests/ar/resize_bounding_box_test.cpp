/*
 * Checks how ResizeBoundingBox fits a model into a reference cube of edge 1 by scaling the
 * container that the model is moved under. The fixture builds the scene, and the tests call
 * SetResize directly and read the outcome from the container's scale, its BoxCollider and the
 * fitter's boundsTarget. Hand-made cubes give exact expected scales, while two sample files loaded
 * through the importer go through the same final check. The remaining tests cover input that
 * cannot be fitted, a second fit into the same container, and letting go of nodes and event
 * subscriptions on close or destruction.
 */
#include "ar/resize_bounding_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ar/content_manager2.h"
#include "engine/physics/box_collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "support/test_world.h"
#include "widgets/content_widgets.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

// The mesh is scaled rather than built to measure, so size is the edge lengths in the parent's
// space, and a zero component gives a flat cube.
Node& cube(World& world, const std::string& name, Node* parent, Vector3 localPosition,
           Vector3 size) {
    Node& node = world.createNode(name, parent);
    node.transform().setLocalPosition(localPosition);
    node.transform().setLocalScale(size);
    node.addComponent<MeshFilter>(Mesh::createCube());
    node.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Color"));
    return node;
}

// NaN fails every ordered comparison and infinity can slip through one-sided ones, so bounds are
// screened with this first. A division by a zero extent would show up here.
bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A view as the AR screen lays it out: the reference cube of edge 1 stands on a floor half its
// edge below the turning centre at (0, 100, 0); the container is made under the objects' holder.
class Fitting : public ::testing::Test {
  protected:
    // The floor ends up at y = 100 - 0.5 = 99.5 and the reference cube's centre at 99.5 + 0.5 =
    // 100, so the cube spans 99.5 to 100.5. It starts inactive, which is the state the tests
    // expect to find again after each SetResize.
    Fitting() {
        fitter = &w->createNode("ResizeBoundingBox").addComponent<ResizeBoundingBox>();
        Node& centre = w->createNode("CameraOBJContainer");
        centre.transform().setPosition({0, 100, 0});
        objects = &w->createNode("FS_OBJ_container", &centre);
        Node& floor = w->createNode("floor", &centre);
        floor.transform().setLocalPosition({0, -0.5f, 0});
        standard = &cube(w.world(), "cubeEtalon", &floor, {0, 0.5f, 0}, Vector3::one());
        standard->setActive(false);
        container = &w->createNode("ObjContainer0", objects);
        w.step();
    }

    // A model whose mesh sits away from its root, turned, as files often have them.
    Node& model(Vector3 size) {
        // The root has no parent and a position of its own, so a test can tell from parent() and
        // position() whether SetResize touched it.
        Node& root = w->createNode("model");
        root.transform().setPosition({7, -3, 2});
        root.transform().setRotation(Quaternion::Euler(0, 30, 0));
        cube(w.world(), "mesh", &root, {3, 2, -1}, size);
        return root;
    }

    // The upper limits on each axis allow any smaller model, so the check that the largest edge is
    // 1 is what rules out a fit that is too small. A failed ASSERT leaves just this helper, not
    // the calling test.
    void expectStandsInTheCube(Node& target) {
        const Bounds fitted = fitter->boundsTarget;
        ASSERT_TRUE(finite(fitted.center) && finite(fitted.extents));
        EXPECT_NEAR(fitted.min().y, 99.5f, 1e-4f) << "stands on the cube's floor";
        EXPECT_NEAR(fitted.center.x, 0.0f, 1e-4f);
        EXPECT_NEAR(fitted.center.z, 0.0f, 1e-4f);
        const Vector3 size = fitted.size();
        EXPECT_LE(size.x, 1.0f + 1e-4f);
        EXPECT_LE(size.y, 1.0f + 1e-4f);
        EXPECT_LE(size.z, 1.0f + 1e-4f);
        EXPECT_NEAR(std::max({size.x, size.y, size.z}), 1.0f, 1e-4f) << "as large as fits";
        EXPECT_EQ(target.parent(), container);
        EXPECT_FALSE(standard->activeSelf()) << "the reference cube is hidden again";
    }

    TestWorld w;
    ResizeBoundingBox* fitter = nullptr;
    Node* objects = nullptr;
    Node* standard = nullptr;
    Node* container = nullptr;
};

// One model size and the uniform scale expected for it, which is 1 divided by the largest edge.
struct FitCase {
    const char* name;
    Vector3 size;
    float scale;
};

class FittingCubes : public Fitting, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FittingCubes, ScalesUniformlyToFitAndStandsOnTheFloor) {
    const FitCase& c = GetParam();
    Node& target = model(c.size);
    int callbacks = 0;
    // The callback count is read straight after the call with no world step between, so SetResize
    // has to finish synchronously.
    fitter->SetResize(container, &target, standard, [&] { ++callbacks; });
    EXPECT_EQ(callbacks, 1);
    EXPECT_NEAR(container->transform().localScale().x, c.scale, 1e-5f);
    // Exact equality is intended: one factor must be used for the three axes, otherwise the model
    // would be distorted.
    EXPECT_EQ(container->transform().localScale().x, container->transform().localScale().y);
    EXPECT_EQ(container->transform().localScale().x, container->transform().localScale().z);
    expectStandsInTheCube(target);
    // The model came in turned by 30 degrees about y, and fitting must drop that turn so that its
    // box lines up with the cube.
    EXPECT_EQ(target.transform().localRotation(), Quaternion::identity());
    auto* collider = container->getComponent<BoxCollider>();
    ASSERT_NE(collider, nullptr);
    // The collider is measured in the container's local space, so it keeps the unscaled size. A 2
    // x 1 x 1 model gives size.x = 2 although it appears 1 wide at scale 0.5. A centre at half the
    // height puts the model's base at the container's origin.
    EXPECT_NEAR(collider->size.x, c.size.x, 1e-4f);
    EXPECT_NEAR(collider->size.y, c.size.y, 1e-4f);
    EXPECT_NEAR(collider->center.y, c.size.y / 2, 1e-4f);
    EXPECT_FALSE(w.log().contains(log::Level::Warning, "no size"));
}

// The tallest case has a largest edge of 4, so 1 / 4 = 0.25. The flat case has a zero height that
// must be left out of the choice: 1 / 2 = 0.5 comes from x, and no warning about a missing size
// may be logged.
const FitCase kFits[] = {
    {"twice too long is halved", {2, 1, 1}, 0.5f},
    {"half as large is doubled", {0.5f, 0.5f, 0.5f}, 2.0f},
    {"the tallest axis decides", {0.5f, 4, 2}, 0.25f},
    {"a flat model fits by the axes it has", {2, 0, 0.5f}, 0.5f},
};

// GoogleTest accepts only letters, digits and underscores in these names, so spaces are replaced.
// The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cubes, FittingCubes, ::testing::ValuesIn(kFits), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// With zero on the three axes there is no edge to divide by, so the scale stays at one. The caller
// still gets its callback, unlike in the cases without renderers.
TEST_F(Fitting, AModelWithoutSizeKeepsScaleOneWithAWarningAndStillFinishes) {
    Node& target = model(Vector3::zero());
    int callbacks = 0;
    fitter->SetResize(container, &target, standard, [&] { ++callbacks; });
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(container->transform().localScale(), Vector3::one());
    EXPECT_TRUE(finite(fitter->boundsTarget.center));
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "no size"));
    EXPECT_FALSE(standard->activeSelf());
}

TEST_F(Fitting, AbsentNodesChangeNothing) {
    Node& target = model({2, 1, 1});
    int callbacks = 0;
    const auto count = [&] { ++callbacks; };
    // Each call lacks a different node and must log one error, which makes three, and return
    // before it moves the target or shows the cube.
    fitter->SetResize(nullptr, &target, standard, count);
    fitter->SetResize(container, nullptr, standard, count);
    fitter->SetResize(container, &target, nullptr, count);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(w.log().count(log::Level::Error), 3u);
    EXPECT_TRUE(w.log().contains(log::Level::Error, "Resize can't operate"));
    EXPECT_EQ(target.parent(), nullptr);
    EXPECT_EQ(target.transform().position(), (Vector3{7, -3, 2}));
    EXPECT_FALSE(standard->activeSelf());
}

TEST_F(Fitting, WithoutRenderersItStopsHidesTheCubeAndNeverCallsBack) {
    Node& bare = w->createNode("bare");
    w->createNode("child", &bare);
    Node& hidden = model({1, 1, 1});
    // A disabled renderer has to count as none, so this model must be refused just like the bare
    // node that has no renderer at all.
    hidden.find("mesh")->getComponent<MeshRenderer>()->setEnabled(false);
    int callbacks = 0;
    for (Node* target : {&bare, &hidden}) {
        fitter->SetResize(container, target, standard, [&] { ++callbacks; });
        EXPECT_FALSE(standard->activeSelf());
        EXPECT_EQ(target->parent(), nullptr) << target->name();
    }
    // Here the target is fine but the reference node has nothing to measure. It starts active, so
    // finding it inactive shows that SetResize hides it on this path too.
    Node& noCube = w->createNode("noCube");
    Node& target = model({2, 1, 1});
    fitter->SetResize(container, &target, &noCube, [&] { ++callbacks; });
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(noCube.activeSelf());
    // Three abandoned fits into one container leave a single collider, so a retry does not pile
    // them up.
    EXPECT_EQ(container->getComponents<BoxCollider>().size(), 1u);
}

TEST_F(Fitting, RefittingKeepsOneColliderAndCloseForgetsTheNodes) {
    Node& first = model({2, 1, 1});
    fitter->SetResize(container, &first, standard, nullptr);
    Node& second = model({1, 3, 1});
    fitter->SetResize(container, &second, standard, nullptr);
    EXPECT_EQ(container->getComponents<BoxCollider>().size(), 1u);
    // The second model is 3 high and the first 1, so this value shows that the existing collider
    // was updated. Both calls pass a null callback, which SetResize must accept.
    EXPECT_NEAR(container->getComponent<BoxCollider>()->size.y, 3.0f, 1e-4f);
    EXPECT_EQ(fitter->targetToResize.get(), &second);

    // The event is static and reaches the fitter through its own subscription, so the test needs
    // no direct call. Afterwards the fitter must not hold on to nodes of the closed marker.
    ContentManager2::closeMarker.raise(false);
    EXPECT_FALSE(fitter->container);
    EXPECT_FALSE(fitter->targetToResize);
    EXPECT_FALSE(fitter->standard);
    EXPECT_FALSE(fitter->callback);
}

TEST_F(Fitting, ADestroyedFitterNoLongerAnswers) {
    // The fitter pointer must not be used after this. The step gives the world a frame to carry
    // out the destruction before the static events, which outlive the world, are checked for
    // leftover handlers.
    w->destroy(fitter->node());
    w.step();
    EXPECT_TRUE(ContentManager2::updateFullscreenWithBoundingBoxRequest.empty());
    EXPECT_TRUE(Click3D::update3DWithBoundingBoxRequest.empty());
}

// The build's sample models (scripts/make-sample-content): the same totem as glTF and as FBX.
fs::path sampleModels() {
    // An unset or empty variable falls back to the folder two levels above the running binary, so
    // build/tests/app gives build. That path relies on Linux's /proc.
    const char* build = std::getenv("KORVEL_BUILD_DIR");
    const fs::path folder = build && *build
                                ? fs::path(build)
                                : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return folder / "sample-content" / "media" / "models";
}

class FittingImported : public Fitting, public ::testing::WithParamInterface<const char*> {};

TEST_P(FittingImported, TheSampleModelFitsTheCube) {
    PngJpegImageCodec codec;
    AssimpModelImporter importer(w.world(), codec);
    Node* root = nullptr;
    bool done = false;
    importer.loadAsync(sampleModels() / GetParam(), {}, [&](Node* loaded, const std::string& e) {
        root = loaded;
        done = true;
        EXPECT_TRUE(e.empty()) << e;
    });
    // Loading is asynchronous and its callback writes to locals by reference, so the world is
    // stepped until done is set before root is read.
    ASSERT_TRUE(w.stepUntilReported([&] { return done; }));
    ASSERT_NE(root, nullptr);
    bool fitted = false;
    fitter->SetResize(container, root, standard, [&] { fitted = true; });
    ASSERT_TRUE(fitted);
    expectStandsInTheCube(*root);
    EXPECT_GT(container->transform().localScale().x, 0.0f);
}

// Dropping the six characters of "totem." leaves "glb" and "fbx", since a dot is not allowed in a
// test name.
INSTANTIATE_TEST_SUITE_P(SampleModels, FittingImported, ::testing::Values("totem.glb", "totem.fbx"),
                         [](const auto& info) { return std::string(info.param).substr(6); });

}  // namespace
}  // namespace korvel::testing
