/*
 * Checks how a camera converts between screen, viewport, world and clip space, which cameras the
 * world reports, and how a picture passes through a camera's image effects. A table of camera
 * setups feeds two checks, one sending a pixel into the world and back, the other comparing the
 * projection matrix with the viewport conversion. The tests with fixed numbers use a 90-degree
 * view, where half the height equals the distance because tan 45° is 1. The effect tests use small
 * effect and blitter classes that record what they receive, so that order, inputs and the chosen
 * renderer can be read afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/image_effect.h"
#include "engine/render/material.h"
#include "engine/render/material_blitter.h"
#include "engine/render/render_texture.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

constexpr float kEps = 1e-3f;

void expectNear(Vector3 actual, Vector3 expected, float eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// The tag makes the camera a candidate for Camera::main, which ignores untagged ones.
Camera& addCamera(World& world, const std::string& name = "cam") {
    Node& node = world.createNode(name);
    node.tag = "MainCamera";
    return node.addComponent<Camera>();
}

// One camera setup and a pixel to send through it. Both lens values are set in each case, but
// fieldOfView matters only in perspective and orthographicSize only in orthographic mode.
struct ProjectionCase {
    const char* name;
    bool orthographic;
    float fieldOfView;
    // Half the height of the view in world units: a size of 2 shows 4 units.
    float orthographicSize;
    // In fractions of the screen, so {0.5, 0, 0.5, 1} is the right half.
    Rect viewport;
    Vector3 position;
    Vector3 euler;
    Vector3 screenPoint;  // z: distance in front of the camera
};

// Each point's z has to lie within the default clip range, since the matrix check also tests the
// depth. The "outside viewport" case picks a pixel beyond the camera's own rectangle, so
// conversions must extend past the edges and not clamp.
const ProjectionCase kProjectionCases[] = {
    {"perspective centre", false, 60, 5, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {640, 360, 10}},
    {"perspective corner", false, 60, 5, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 5}},
    {"perspective top right", false, 45, 5, {0, 0, 1, 1}, {1, 2, -3}, {0, 0, 0}, {1280, 720, 2}},
    {"perspective turned", false, 60, 5, {0, 0, 1, 1}, {3, -1, 4}, {20, 135, 10}, {200, 500, 7}},
    {"perspective wide fov", false, 120, 5, {0, 0, 1, 1}, {0, 5, 0}, {90, 0, 0}, {900, 100, 50}},
    {"perspective viewport",
     false,
     60,
     5,
     {0.5f, 0.25f, 0.5f, 0.5f},
     {0, 0, 0},
     {0, 30, 0},
     {700, 300, 3}},
    {"perspective outside viewport",
     false,
     60,
     5,
     {0, 0, 0.5f, 0.5f},
     {0, 0, 0},
     {0, 0, 0},
     {1000, 600, 4}},
    {"orthographic centre", true, 60, 5, {0, 0, 1, 1}, {0, 0, -10}, {0, 0, 0}, {640, 360, 10}},
    {"orthographic corner", true, 60, 2.5f, {0, 0, 1, 1}, {2, 1, 0}, {0, 0, 0}, {0, 720, 1}},
    {"orthographic turned", true, 60, 7, {0, 0, 1, 1}, {-4, 2, 1}, {30, -60, 15}, {123, 456, 9}},
    {"orthographic viewport",
     true,
     60,
     5,
     {0.1f, 0.2f, 0.3f, 0.4f},
     {0, 0, 0},
     {0, 0, 0},
     {300, 250, 20}},
};

class CameraProjection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(CameraProjection, ScreenPointsRoundTripThroughTheWorld) {
    const ProjectionCase& c = GetParam();
    TestWorld w;
    Camera& cam = addCamera(w.world());
    cam.orthographic = c.orthographic;
    cam.fieldOfView = c.fieldOfView;
    cam.orthographicSize = c.orthographicSize;
    cam.rect = c.viewport;
    cam.transform().setPosition(c.position);
    cam.transform().setEulerAngles(c.euler);

    const Vector3 world = cam.screenToWorldPoint(c.screenPoint);
    expectNear(cam.worldToScreenPoint(world), c.screenPoint);
    // The depth is measured along the camera's forward axis.
    EXPECT_NEAR(Vector3::Dot(world - c.position, cam.transform().forward()), c.screenPoint.z, kEps);

    // The ray from the same pixel starts on the near plane and passes through that point.
    const Ray ray = cam.screenPointToRay({c.screenPoint.x, c.screenPoint.y, 0});
    ASSERT_TRUE(ray.valid());
    expectNear(cam.worldToScreenPoint(ray.origin),
               {c.screenPoint.x, c.screenPoint.y, cam.nearClipPlane});
    const Vector3 toPoint = world - ray.origin;
    // The dot product is the distance along the ray only for a direction of unit length, so the
    // getPoint check below would fail for an unnormalised one too.
    const float along = Vector3::Dot(toPoint, ray.direction);
    EXPECT_GT(along, 0.0f);
    expectNear(ray.getPoint(along), world);
    if (c.orthographic)
        expectNear(ray.direction, cam.transform().forward());
}

TEST_P(CameraProjection, ProjectionMatrixAgreesWithViewportPoints) {
    const ProjectionCase& c = GetParam();
    TestWorld w;
    Camera& cam = addCamera(w.world());
    cam.orthographic = c.orthographic;
    cam.fieldOfView = c.fieldOfView;
    cam.orthographicSize = c.orthographicSize;
    cam.rect = c.viewport;
    cam.transform().setPosition(c.position);
    cam.transform().setEulerAngles(c.euler);

    const Vector3 world = cam.screenToWorldPoint(c.screenPoint);
    const Vector4 clip =
        cam.projectionMatrix() * (cam.worldToCameraMatrix() * Vector4(world, 1.0f));
    const Vector3 viewport = cam.worldToViewportPoint(world);
    // Dividing by w gives a range of -1 to 1, and (v + 1) / 2 maps it to the viewport's 0 to 1: -1
    // becomes 0, 0 becomes 0.5 and 1 stays 1.
    EXPECT_NEAR((clip.x / clip.w + 1.0f) * 0.5f, viewport.x, kEps);
    EXPECT_NEAR((clip.y / clip.w + 1.0f) * 0.5f, viewport.y, kEps);
    // Inside the clip range, the depth lies within the canonical volume.
    EXPECT_LE(std::fabs(clip.z / clip.w), 1.0f + kEps);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraProjection, ::testing::ValuesIn(kProjectionCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "perspective centre" becomes "perspective_centre". The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(Camera, KnownPointsLandOnKnownPixels) {
    TestWorld w;
    w->screen().setSize(800, 400);
    Camera& cam = addCamera(w.world());
    cam.fieldOfView = 90.0f;  // at distance 10 the view is 20 high and 40 wide
    expectNear(cam.worldToScreenPoint({0, 0, 10}), {400, 200, 10});
    expectNear(cam.worldToScreenPoint({20, 10, 10}), {800, 400, 10});
    expectNear(cam.worldToScreenPoint({-20, -10, 10}), {0, 0, 10});
    // Behind the camera the depth is negative.
    EXPECT_LT(cam.worldToScreenPoint({0, 0, -5}).z, 0.0f);

    cam.orthographic = true;
    cam.orthographicSize = 2.0f;  // 4 high, 8 wide whatever the distance
    expectNear(cam.worldToScreenPoint({4, 2, 100}), {800, 400, 100});
    // 400 pixels show 4 units, so a unit is 100 pixels: x = 400 - 200 = 200 and y = 200 + 100 =
    // 300.
    expectNear(cam.worldToScreenPoint({-2, 1, 1}), {200, 300, 1});
}

TEST(Camera, RenderTargetGivesThePixelSize) {
    TestWorld w;
    Camera& cam = addCamera(w.world());
    cam.targetTexture = std::make_shared<RenderTexture>(200, 100);
    cam.rect = Rect(0.5f, 0, 0.5f, 1);
    // The right half of a 200 by 100 target is 100 by 100 pixels, which makes the aspect 1 and
    // puts the centre at x = 100 + 50 = 150.
    EXPECT_EQ(cam.pixelWidth(), 100);
    EXPECT_EQ(cam.pixelHeight(), 100);
    EXPECT_FLOAT_EQ(cam.aspect(), 1.0f);
    expectNear(cam.worldToScreenPoint({0, 0, 3}), {150, 50, 3});
    // A destroyed target hands the camera back to the screen.
    destroyImmediate(*cam.targetTexture);
    // The pointer is still set, so the camera has to ask whether the target is alive and not just
    // whether it is null. 720 is the test screen's height.
    EXPECT_EQ(cam.pixelHeight(), 720);
}

TEST(Camera, DegeneratePointsAndViewportsStayHarmless) {
    TestWorld w;
    Camera& cam = addCamera(w.world());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Non-finite pixels give a ray marked invalid, which a caller has to test before using it.
    EXPECT_FALSE(cam.screenPointToRay({nan, 10, 0}).valid());
    EXPECT_FALSE(cam.screenPointToRay({inf, -inf, 0}).valid());

    cam.rect = Rect(0.3f, 0.3f, 0, 0);  // an empty viewport
    // Zero width over zero height has no value, so the aspect falls back to 1 and the ray below
    // stays finite.
    EXPECT_FLOAT_EQ(cam.aspect(), 1.0f);
    const Ray ray = cam.screenPointToRay({100, 100, 0});
    EXPECT_TRUE(std::isfinite(ray.origin.x) && std::isfinite(ray.direction.x));
    // Depth is 0 here, which the perspective division can't use as it is; the result has no useful
    // position but must be finite.
    const Vector3 p = cam.worldToScreenPoint({0, 0, 0});  // in the camera's own plane
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Camera, MainCameraIsTheFirstLiveTaggedOne) {
    TestWorld w;
    EXPECT_EQ(Camera::main(w.world()), nullptr);
    Node& untagged = w->createNode("plain");
    untagged.addComponent<Camera>();
    EXPECT_EQ(Camera::main(w.world()), nullptr);

    Camera& first = addCamera(w.world(), "first");
    Camera& second = addCamera(w.world(), "second");
    EXPECT_EQ(Camera::main(w.world()), &first);
    // The two cameras drop out in different ways, one through its own enabled flag and the other
    // through its node, and both must count.
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(w.world()), &second);
    second.node().setActive(false);
    EXPECT_EQ(Camera::main(w.world()), nullptr);
}

TEST(Camera, AllCamerasAreOrderedByDepth) {
    TestWorld w;
    Camera& a = addCamera(w.world(), "a");
    Camera& b = addCamera(w.world(), "b");
    Camera& c = addCamera(w.world(), "c");
    a.depth = 2;
    b.depth = -1;
    c.depth = 2;
    // a and c share depth 2 and stay in the order they were created, so ties must not be
    // reordered.
    EXPECT_EQ(Camera::allCameras(w.world()), (std::vector<Camera*>{&b, &a, &c}));
}

TEST(Camera, FrustumCornersGoBottomLeftTopLeftTopRightBottomRight) {
    TestWorld w;
    w->screen().setSize(200, 100);
    Camera& cam = addCamera(w.world());
    cam.fieldOfView = 90.0f;
    // At distance 10 half the height is 10, and the aspect of 2 makes half the width 20. The
    // corners run around the edge; the fog shader's array goes row by row instead, so indices
    // can't be carried from one to the other.
    const auto corners = cam.calculateFrustumCorners(Rect(0, 0, 1, 1), 10.0f);
    expectNear(corners[0], {-20, -10, 10});
    expectNear(corners[1], {-20, 10, 10});
    expectNear(corners[2], {20, 10, 10});
    expectNear(corners[3], {20, -10, 10});
    // Camera space: turning the camera does not change them.
    cam.transform().setEulerAngles({0, 90, 0});
    expectNear(cam.calculateFrustumCorners(Rect(0, 0, 1, 1), 10.0f)[2], {20, 10, 10});
}

// Writes its name's colour over the picture and records what it was given.
class TintEffect : public ImageEffect {
  public:
    // Keeps a reference to the journal, which must therefore outlive the effect.
    TintEffect(Color tint, std::vector<std::string>& journal, std::string name)
        : tint_(tint), journal_(journal), name_(std::move(name)) {}

    void onRenderImage(const RenderTexture& source, RenderTexture& destination,
                       const ImageEffectContext& context) override {
        journal_.push_back(name_);
        // Read during the call, because later effects may see a different picture.
        sourceColour = source.getPixel(0, 0);
        depth = context.depthTexture;
        corners = context.frustumCorners;
        destination.fill(tint_);
    }

    Color sourceColour;
    const RenderTexture* depth = nullptr;
    std::array<Vector3, 4> corners{};

  private:
    Color tint_;
    std::vector<std::string>& journal_;
    std::string name_;
};

TEST(Camera, ImageEffectsRunInOrderWithDepthAndFarCorners) {
    // Declared before the world so that it is destroyed after the effects that refer to it.
    std::vector<std::string> journal;
    TestWorld w;
    w->screen().setSize(200, 100);
    Camera& cam = addCamera(w.world());
    cam.fieldOfView = 90.0f;
    cam.farClipPlane = 50.0f;
    cam.depthTextureMode = DepthTextureMode::Depth;
    auto& first = cam.node().addComponent<TintEffect>(Color::red(), journal, "first");
    auto& off = cam.node().addComponent<TintEffect>(Color::blue(), journal, "off");
    auto& second = cam.node().addComponent<TintEffect>(Color::green(), journal, "second");
    // Sits between the other two, so running it would show up in the journal and as blue in the
    // second effect's source.
    off.setEnabled(false);

    RenderTexture source(4, 4), destination(4, 4), depth(4, 4, 24);
    source.fill(Color::white());
    cam.applyImageEffects(source, destination, &depth);

    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.sourceColour, Color::white());
    EXPECT_EQ(second.sourceColour, Color::red()) << "the second effect reads the first's output";
    EXPECT_EQ(destination.getPixel(3, 3), Color::green());
    EXPECT_EQ(second.depth, &depth);
    // The corners are taken at the far plane: at 50 half the height is 50 and half the width 100.
    // Index 0 is bottom left and 2 is top right, as in calculateFrustumCorners.
    expectNear(second.corners[0], {-100, -50, 50});
    expectNear(second.corners[2], {100, 50, 50});
}

// Draws through the material by filling with the material's colour, and records the material.
struct FillingBlitter : MaterialBlitter {
    // Null until a blit arrives, so a test can also see that none did.
    const Material* seen = nullptr;
    void blit(const Texture&, RenderTexture& destination, const Material& material) override {
        seen = &material;
        destination.fill(material.color());
    }
};

class MaterialEffect : public ImageEffect {
  public:
    Material material{"Unlit/Texture"};
    void onRenderImage(const RenderTexture& source, RenderTexture& destination,
                       const ImageEffectContext& context) override {
        // Drawing through the context lets the blitter given to applyImageEffects decide who
        // renders, and a call without one falls back to a copy.
        context.blit(source, destination, material);
    }
};

// Two renderers in one process each serve the effects of the cameras they draw, and effects run
// without a renderer copy the picture.
TEST(Camera, MaterialBlitsOfEffectsGoToTheDrawingRenderer) {
    TestWorld w;
    Camera& cam = addCamera(w.world());
    auto& effect = cam.node().addComponent<MaterialEffect>();
    effect.material.setColor(Color::blue());
    // The sizes differ on purpose: a copy has to fill the whole destination, so pixel (1, 1) is
    // checked although the source has only (0, 0).
    RenderTexture source(1, 1), destination(2, 2);
    source.fill(Color::red());

    cam.applyImageEffects(source, destination);
    EXPECT_EQ(destination.getPixel(1, 1), Color::red()) << "without a renderer it is a copy";

    FillingBlitter first, second;
    cam.applyImageEffects(source, destination, nullptr, &first);
    EXPECT_EQ(first.seen, &effect.material);
    EXPECT_EQ(destination.getPixel(0, 0), Color::blue());
    // Cleared so that a null at the end proves the second pass never reached the first renderer.
    first.seen = nullptr;
    cam.applyImageEffects(source, destination, nullptr, &second);
    EXPECT_EQ(second.seen, &effect.material);
    EXPECT_EQ(first.seen, nullptr);
}

TEST(Camera, WithoutImageEffectsThePictureIsCopied) {
    TestWorld w;
    Camera& cam = addCamera(w.world());
    RenderTexture source(2, 2), destination(4, 4);
    source.fill(Color::blue());
    cam.applyImageEffects(source, destination);
    EXPECT_EQ(destination.getPixel(0, 0), Color::blue());
    // The far corner lies outside a 2 by 2 source, so this holds only if the picture is stretched
    // to the destination.
    EXPECT_EQ(destination.getPixel(3, 3), Color::blue());
}

}  // namespace
}  // namespace korvel
