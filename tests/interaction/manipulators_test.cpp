/*
 * Feeds touches, mouse presses and gyroscope readings into a TestWorld and checks how nodes
 * respond: turning by finger, scaling by pinch, moving inside an area, and a camera following the
 * gyroscope. Input takes effect when the world steps, so a test changes the input, steps, then
 * reads the component's fields and the node's transform. Turning and translating spend the first
 * frame of a drag arming themselves, so a finger must be down for a step before its movement
 * counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/math/vector_text.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/label.h"
#include "interaction/case_name.h"
#include "interaction/finger_rotate.h"
#include "interaction/gyro_manager.h"
#include "interaction/input_manager.h"
#include "interaction/translate_object.h"
#include "interaction/zoom_object.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// Compares the angle between the two rotations instead of their components, so the rounding in
// composed rotations does not matter. The Euler angles are printed only on failure.
void expectSameRotation(Quaternion actual, Quaternion expected) {
    EXPECT_LT(Quaternion::Angle(actual, expected), 0.01f)
        << "euler " << actual.eulerAngles().x << " " << actual.eulerAngles().y << " "
        << actual.eulerAngles().z;
}

// --- FingerRotate ---------------------------------------------------------------------------

struct TurnCase {
    const char* name;
    // Value of rotY_final before the drag. Vertical movement changes this tilt, horizontal
    // movement the turn in rotX_final.
    float tiltBefore;
    Vector2 drag;
    bool inverseAxis;
    float rotXFinal;
    float rotYFinal;
};

// One pixel is one degree. With the axis inverted, a drag of (30, 10) gives a turn of -30 and a
// tilt of 10. A tilt of 35 + 10 = 45 is held at 40, and -85 - 10 = -95 at -90.
const TurnCase kTurns[] = {
    {"drag turns opposite horizontally", 0, {30, 10}, true, -30, 10},
    {"without inverse axis both directions flip", 0, {30, 10}, false, 30, -10},
    {"tilt stops at 40", 35, {0, 10}, true, 0, 40},
    {"tilt stops at -90", -85, {0, -10}, true, 0, -90},
};

class FingerRotateTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(FingerRotateTest, TurnsOneDegreePerPixelWithinTheTiltRange) {
    const TurnCase& c = GetParam();
    TestWorld w;
    // Created before the rotating object so that the recogniser runs first and a move is seen in
    // the same step. With the order reversed, a further step is needed, as a later test shows.
    w->createNode("InputManager").addComponent<InputManager>();
    Node& object = w->createNode("object");
    auto& rotate = object.addComponent<FingerRotate>();
    rotate.inverseAxis = c.inverseAxis;
    w.step();
    rotate.rotY_final = c.tiltBefore;

    w->input().touchDown(1, {500, 500});
    w.step();
    EXPECT_TRUE(rotate.isRotating);
    w->input().touchMove(1, Vector2{500, 500} + c.drag);
    w.step();

    EXPECT_FLOAT_EQ(rotate.rotX_final, c.rotXFinal);
    EXPECT_FLOAT_EQ(rotate.rotY_final, c.rotYFinal);
    // Tilted about its right axis first, then turned about its tilted up axis.
    expectSameRotation(object.transform().localRotation(),
                       Quaternion::Euler(c.rotYFinal, 0, 0) * Quaternion::Euler(0, c.rotXFinal, 0));
}

// The descriptions must stay distinct after CaseName has replaced their punctuation and spaces,
// because GoogleTest rejects duplicate names within a suite. "tilt stops at -90" becomes
// tilt_stops_at__90.
INSTANTIATE_TEST_SUITE_P(Drags, FingerRotateTest, ::testing::ValuesIn(kTurns), testing::CaseName());

TEST(FingerRotate, TheFirstFrameOfADragNeverTurns) {
    TestWorld w;
    w->createNode("InputManager").addComponent<InputManager>();
    Node& object = w->createNode("object");
    auto& rotate = object.addComponent<FingerRotate>();
    w.step();
    // The view opens while a finger already drags: the first movement it sees only arms it.
    rotate.setEnabled(false);
    w->input().touchDown(1, {100, 100});
    w.step();
    rotate.setEnabled(true);
    w->input().touchMove(1, {140, 100});
    w.step();
    EXPECT_TRUE(rotate.isRotating);
    EXPECT_FLOAT_EQ(rotate.rotX_final, 0.0f);
    expectSameRotation(object.transform().localRotation(), Quaternion::identity());
    // Only the movement since the last frame counts, 150 - 140 = 10 px. The 40 px that armed the
    // rotation are not made up for later.
    w->input().touchMove(1, {150, 100});
    w.step();
    EXPECT_FLOAT_EQ(rotate.rotX_final, -10.0f);
}

TEST(FingerRotate, APinchOrNoRecogniserStopsFollowingAndResetClearsTheTurn) {
    TestWorld w;
    Node& object = w->createNode("object");
    auto& rotate = object.addComponent<FingerRotate>();
    w->input().touchDown(1, {100, 100});
    w.step(3);
    EXPECT_FALSE(rotate.isRotating) << "no recogniser in the scene: nothing to follow";

    // The recogniser runs after the rotation here: the rotation sees each move a frame late.
    w->createNode("InputManager").addComponent<InputManager>();
    w->input().touchUp(1, {100, 100});
    w.step(2);
    w->input().touchDown(2, {100, 100});
    w.step();
    w->input().touchMove(2, {100, 130});
    // Two steps: in the first the recogniser picks up the move, in the second the rotation follows
    // it.
    w.step(2);
    EXPECT_FLOAT_EQ(rotate.rotY_final, 30.0f);
    w->input().touchDown(3, {300, 100});
    w.step(2);
    EXPECT_FALSE(rotate.isRotating) << "a pinch is not followed";

    rotate.Reset();
    EXPECT_FLOAT_EQ(rotate.rotX_final, 0.0f);
    EXPECT_FLOAT_EQ(rotate.rotY_final, 0.0f);
    expectSameRotation(object.transform().localRotation(), Quaternion::identity());
}

// --- ZoomObject -------------------------------------------------------------------------------

struct ZoomCase {
    const char* name;
    float startScale;
    // Largest scale allowed. The smallest, maxZoomIn, is not set by the test: it is taken from the
    // target's start scale.
    float maxZoomOut;
    // Finger spacing before and after each frame's move.
    float from;
    float to;
    int frames;
    float expected;
};

// The first row adds 50 / 60 x 0.2 = 1/6. At that rate the second would fall from 1 to 0 and is
// held at 1, and the third would reach 7 and is held at 3. In the last the limits are crossed, 2
// below and 1.5 above, and the upper one wins.
const ZoomCase kZooms[] = {
    {"50 px of spread in 1/60 s adds a sixth", 1, 3, 200, 250, 1, 1.0f + 1.0f / 6.0f},
    {"closing the fingers never goes below the start scale", 1, 3, 400, 100, 1, 1},
    {"spreading far never goes above the upper limit", 1, 3, 100, 1900, 1, 3},
    {"an upper limit below the start scale pins the scale to it", 2, 1.5f, 200, 250, 1, 1.5f},
};

class ZoomObjectTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomObjectTest, ScalesWithThePinchWithinItsLimits) {
    const ZoomCase& c = GetParam();
    TestWorld w;
    Node& object = w->createNode("object");
    object.transform().setLocalScale({c.startScale, c.startScale, c.startScale});
    ZoomObject* zoom = nullptr;
    {
        // The target must be set before the scope closes. Right after it, with no step made,
        // maxZoomIn already holds the target's start scale.
        World::BuildScope scope(w.world(), object);
        zoom = &object.addComponent<ZoomObject>();
        zoom->target = object;
        zoom->maxZoomOut = c.maxZoomOut;
    }
    EXPECT_FLOAT_EQ(zoom->maxZoomIn, c.startScale);
    zoom->zoom = c.startScale;
    const float x = 960;
    // The fingers sit evenly about x = 960 and move apart by equal amounts. Going from 200 to 250
    // takes them from 860 and 1060 to 835 and 1085, so the logged movements are -25 and 25.
    w->input().touchDown(1, {x - c.from / 2, 500});
    w->input().touchDown(2, {x + c.from / 2, 500});
    w.step();
    w->input().touchMove(1, {x - c.to / 2, 500});
    w->input().touchMove(2, {x + c.to / 2, 500});
    w.step();
    EXPECT_TRUE(zoom->isZooming);
    EXPECT_NEAR(object.transform().localScale().x, c.expected, 1e-5f);
    EXPECT_FLOAT_EQ(object.transform().localScale().y, object.transform().localScale().x);
    EXPECT_TRUE(std::isfinite(zoom->zoom));
    EXPECT_TRUE(w.log().contains("Touch zero " + toText(Vector2{(c.from - c.to) / 2, 0})))
        << w.log().text();
    EXPECT_TRUE(w.log().contains("Touch one" + toText(Vector2{(c.to - c.from) / 2, 0})));
}

INSTANTIATE_TEST_SUITE_P(Pinches, ZoomObjectTest, ::testing::ValuesIn(kZooms), testing::CaseName());

TEST(ZoomObject, OneFingerStopsZoomingAndResetRestoresTheScale) {
    TestWorld w;
    Node& object = w->createNode("object");
    ZoomObject* zoom = nullptr;
    {
        World::BuildScope scope(w.world(), object);
        zoom = &object.addComponent<ZoomObject>();
        zoom->target = object;
    }
    w->input().touchDown(1, {100, 500});
    w->input().touchDown(2, {300, 500});
    w.step();
    w->input().touchMove(2, {500, 500});
    w.step();
    EXPECT_GT(object.transform().localScale().x, 1.0f);
    w->input().touchUp(2, {500, 500});
    w.step(2);
    EXPECT_FALSE(zoom->isZooming);
    zoom->Reset();
    EXPECT_EQ(object.transform().localScale(), Vector3::one());
    EXPECT_FLOAT_EQ(zoom->zoom, 1.0f);
}

// --- TranslateObject --------------------------------------------------------------------------

Node& box(World& world, std::string name, Vector3 position, Vector3 size) {
    Node& node = world.createNode(std::move(name));
    node.transform().setPosition(position);
    node.transform().setLocalScale(size);
    // The cube takes its size from the node's scale, so the renderer covers exactly the size asked
    // for.
    node.addComponent<MeshFilter>(Mesh::createCube());
    node.addComponent<MeshRenderer>();
    return node;
}

struct Translated {
    TranslateObject* translate;
    Node* object;
};

Translated translatedBox(TestWorld& w, Vector3 areaSize, Vector3 objectSize) {
    Node& area = box(w.world(), "area", {0, 0, 5}, areaSize);
    Node& object = box(w.world(), "object", {0, 0, 0}, objectSize);
    Node& holder = w->createNode("holder");
    TranslateObject* translate = nullptr;
    {
        World::BuildScope scope(w.world(), holder);
        translate = &holder.addComponent<TranslateObject>();
        translate->container = *area.getComponent<MeshRenderer>();
        translate->target = object;
        // The field takes a renderer, whatever its name suggests. The object's size from it and
        // the area's size from container give the translation limits.
        translate->targetBoxCollider = *object.getComponent<MeshRenderer>();
    }
    return {translate, &object};
}

TEST(TranslateObject, OffAtCreationThenArmsAndMovesTenUnitsPerScreenWidth) {
    TestWorld w;
    // Width and height differ so that each axis has to use its own: 100 px across and 200 px up
    // both come to a tenth of the screen, which is 1 unit.
    w->screen().setSize(1000, 2000);
    auto [translate, object] = translatedBox(w, {40, 40, 1}, {2, 2, 2});
    EXPECT_FALSE(translate->enabled());
    // Half the area less half the object: 40 / 2 - 2 / 2 = 19. Left is the positive end of x here,
    // and right the negative one.
    EXPECT_FLOAT_EQ(translate->maxTranslationLeft, 19.0f);
    EXPECT_FLOAT_EQ(translate->maxTranslationRight, -19.0f);
    EXPECT_FLOAT_EQ(translate->maxTranslationUp, 19.0f);
    EXPECT_FLOAT_EQ(translate->maxTranslationDown, -19.0f);

    w->input().touchDown(1, {100, 100});
    w.step();
    w->input().touchMove(1, {200, 300});
    w.step();
    EXPECT_EQ(object->transform().position(), Vector3::zero()) << "off: nothing moves";

    translate->setEnabled(true);
    w->input().touchMove(1, {300, 500});
    w.step();
    EXPECT_TRUE(translate->isTranslating);
    EXPECT_EQ(object->transform().position(), Vector3::zero()) << "the first frame only arms";
    w->input().touchMove(1, {400, 700});
    w.step();
    EXPECT_NEAR(object->transform().position().x, 1.0f, 1e-5f) << "100 px of 1000 = 1 unit";
    EXPECT_NEAR(object->transform().position().y, 1.0f, 1e-5f) << "200 px of 2000 = 1 unit";

    w->input().touchMove(1, {1400, 700});
    w.step();
    EXPECT_NEAR(object->transform().position().x, 11.0f, 1e-4f) << "a screen width = 10 units";

    w->input().touchUp(1, {1400, 700});
    w.step(2);
    EXPECT_FALSE(translate->isTranslating);
    translate->Reset();
    EXPECT_EQ(object->transform().position(), Vector3::zero());
}

TEST(TranslateObject, StaysInsideItsAreaAndAnAreaNarrowerThanTheObjectPinsIt) {
    TestWorld w;
    w->screen().setSize(1000, 1000);
    auto [translate, object] = translatedBox(w, {10, 4, 1}, {2, 6, 2});
    translate->setEnabled(true);
    w->input().touchDown(1, {0, 0});
    w.step();
    // Each of the two moves asks for 5000 / 1000 x 10 = 50 units per axis, far past the limits.
    // The second shows that the object stays at the edge when pushed on. Across, the limit is 10 /
    // 2 - 2 / 2 = 4.
    w->input().touchMove(1, {5000, -5000});
    w.step();
    w->input().touchMove(1, {10000, -10000});
    w.step();
    const Vector3 p = object->transform().position();
    EXPECT_FLOAT_EQ(p.x, 4.0f) << "the right edge of the area less the half width";
    // The area is 4 high, the object 6: the empty range [1, -1] gives its upper end.
    EXPECT_FLOAT_EQ(p.y, -1.0f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(TranslateObject, FireWithoutATouchOrWithoutAreaNeverFails) {
    TestWorld w;
    w->screen().setSize(1000, 1000);
    Node& object = w->createNode("object");
    Node& holder = w->createNode("holder");
    TranslateObject* translate = nullptr;
    {
        World::BuildScope scope(w.world(), holder);
        translate = &holder.addComponent<TranslateObject>();
        translate->target = object;
    }
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "no area"));
    translate->setEnabled(true);
    // With this off, the mouse button still presses Fire1 but makes no touch. Translating then
    // starts with no finger to read a movement from, and the object must stay where it is.
    w->input().mouseAsTouch = false;
    w->input().setMousePosition({10, 10});
    w->input().setMouseButton(0, true);
    w.step(3);
    EXPECT_TRUE(w->input().getButton("Fire1"));
    EXPECT_TRUE(translate->isTranslating);
    EXPECT_EQ(object.transform().position(), Vector3::zero());

    w->input().setMouseButton(0, false);
    w->input().touchDown(1, {0, 0});
    w.step(2);
    // The finger has already been down for two steps, so the arming frame is over and the whole
    // move counts: 500 / 1000 x 10 = 5 units.
    w->input().touchMove(1, {500, 0});
    w.step();
    EXPECT_NEAR(object.transform().position().x, 5.0f, 1e-5f) << "no area: the object moves freely";
}

// --- GyroManager ------------------------------------------------------------------------------

TEST(GyroManager, TurnsTheCameraOnlyWhileTheGyroscopeIsOn) {
    TestWorld w;
    w->screen().setSize(1080, 1920);
    Node& cameraNode = w->createNode("Camera");
    cameraNode.tag = "MainCamera";
    cameraNode.addComponent<Camera>();
    cameraNode.transform().setPosition({3, 4, 5});
    const Quaternion kept = Quaternion::Euler(10, 20, 0);
    cameraNode.transform().setRotation(kept);
    auto& gyro = w->createNode("Gyro").addComponent<GyroManager>();
    w.step(3);
    // The camera is moved to the origin even while the gyroscope is off; only its rotation is left
    // alone.
    EXPECT_EQ(cameraNode.transform().position(), Vector3::zero());
    EXPECT_FALSE(w->input().gyro().enabled);
    expectSameRotation(cameraNode.transform().rotation(), kept);

    const Quaternion attitude = Quaternion::Euler(30, 40, 50);
    w->input().gyro().enabled = true;
    w->input().setGyroscope(attitude, {});
    w.step();
    expectSameRotation(cameraNode.transform().rotation(), GyroManager::GyroToEngine(attitude));

    // The check above expects whatever GyroToEngine returns, so it cannot notice a change in the
    // conversion itself. These fixed numbers do: x and y are kept, z and w change sign.
    const Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
    const Quaternion e = GyroManager::GyroToEngine(q);
    EXPECT_EQ((Vector3{e.x, e.y, e.z}), (Vector3{0.1f, 0.2f, -0.3f}));
    EXPECT_FLOAT_EQ(e.w, -0.9f);

    const auto labels = gyro.debugLabels();
    ASSERT_NE(labels[0], nullptr);
    EXPECT_EQ(gyro.debugFontSize(), 27);
    EXPECT_FLOAT_EQ(labels[0]->fontSize, 27.0f);
    EXPECT_EQ(labels[0]->text(), "Orientation: Portrait");
    // Finding the prefix at position 0 means the text starts with it. The digits of the attitude
    // are left open, so their formatting may change.
    EXPECT_EQ(labels[1]->text().rfind("input.gyro.attitude: (", 0), 0u) << labels[1]->text();
    EXPECT_EQ(labels[2]->text(), "iphone width/font: 1080 : 27");
}

}  // namespace
}  // namespace korvel
