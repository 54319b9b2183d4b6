/*
 * Plays a scratch card the way a player does, by holding the mouse button over a picture and
 * stepping frames, and checks what happens once enough distinct points are rubbed. The fixture
 * builds the camera, make() the picture node with its win and loss displays, and rubAt() turns a
 * world point into one frame of input. The displays are callbacks that only bump counters, so a
 * test reads the outcome from bravos, perdus and fireworks.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture2d.h"
#include "game/grattage.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// A 512 x 512 picture node facing an orthographic camera, with the older scratch surface.
class OlderSurface : public ::testing::Test {
  protected:
    OlderSurface() {
        Node& cameraNode = w->createNode("Camera");
        cameraNode.tag = "MainCamera";
        camera = &cameraNode.addComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 300;
        cameraNode.transform().setPosition({0, 0, -100});
    }
    Grattage& make(bool won) {
        auto picture = std::make_shared<Texture2D>(512, 512);
        picture->fill(Color::white());
        picture->name = "carte";
        Node& node = w->createNode("carte");
        node.addComponent<SpriteRenderer>().sprite = Sprite::create(picture, Rect(0, 0, 512, 512));
        auto& g = node.addComponent<Grattage>();
        g.reussite = won;
        g.bravo = {"bravo", [this](Node&) { ++bravos; }};
        g.perdu = {"perdu", [this](Node&) { ++perdus; }};
        g.fireworks = {"fireworks", [this](Node&) { ++fireworks; }};
        g.cursor = {"cursor", [](Node&) {}};
        return g;
    }
    // Holds the mouse button at the screen point of world (x, y) for one frame step.
    void rubAt(float x, float y) {
        // Going through the camera lets the tests give their points in world units, whatever the
        // screen size. The button is never released, so a run of calls is one long hold.
        const Vector3 s = camera->worldToScreenPoint({x, y, 0});
        w->input().setMousePosition({s.x, s.y});
        w->input().setMouseButton(0, true);
        w.step();
    }

    TestWorld w;
    Camera* camera = nullptr;
    int bravos = 0, perdus = 0, fireworks = 0;
};

TEST_F(OlderSurface, RevealsAtTheThirtyFirstDistinctPoint) {
    Grattage& g = make(true);
    w.step();
    ASSERT_TRUE(g.newSpriteObj);
    EXPECT_TRUE(g.cur);
    EXPECT_NEAR(g.seuilDePoints(), 30.9f, 0.05f);
    // A separate reference, so that the test can still ask about the front node after the reveal.
    Ref<Node> front = g.newSpriteObj;
    // Thirty points 12 units apart, from x = -200 to 148, stay just under the threshold of about
    // 30.9.
    for (int p = 0; p < 30; ++p)
        rubAt(-200.0f + p * 12.0f, 10.0f);
    EXPECT_EQ(g.pointsEffaces.size(), 30u);
    EXPECT_FALSE(g.cur);
    // A point met before counts once.
    rubAt(-200.0f, 10.0f);
    w.step();
    EXPECT_EQ(g.pointsEffaces.size(), 30u);
    EXPECT_TRUE(front);
    EXPECT_EQ(bravos, 0);
    rubAt(150.0f, -40.0f);
    w.step();
    EXPECT_FALSE(front);
    EXPECT_EQ(bravos, 1);
    EXPECT_EQ(fireworks, 1);
    EXPECT_EQ(perdus, 0);
    // The rubbed points are transparent in the surface's copy, never in the node's picture.
    EXPECT_EQ(g.tex->getPixel(256 - 200, 256 + 10).a, 0.0f);
    // World 0 lies at pixel 256, so the first rubbed point, world (-200, 10), is pixel (56, 266).
    EXPECT_EQ(g.imageGrattable->getPixel(256 - 200, 256 + 10).a, 1.0f);
}

TEST_F(OlderSurface, LostCardShowsTheLossDisplayWithoutFireworks) {
    Grattage& g = make(false);
    w.step();
    for (int p = 0; p < 31; ++p)
        rubAt(-200.0f + p * 12.0f, 10.0f);
    w.step();
    EXPECT_EQ(perdus, 1);
    EXPECT_EQ(bravos, 0);
    EXPECT_EQ(fireworks, 0);
    EXPECT_FALSE(g.newSpriteObj);
}

TEST_F(OlderSurface, WithoutAPictureItSaysSoAndDoesNothing) {
    Node& node = w->createNode("vide");
    auto& g = node.addComponent<Grattage>();
    w.step(3);
    EXPECT_TRUE(w.log().contains(
        "pas d'image d'enregistrée, la texture de l'image à gratter sera prise comme référence"));
    EXPECT_FALSE(g.tex);
    EXPECT_FALSE(g.newSpriteObj);
}

}  // namespace
}  // namespace korvel::testing
