/*
 * Checks that a number computed from a scene holds still while the scene idles and changes with
 * each edit in a table. For each edit a sample scene is built afresh and its signature is taken
 * three times: as a baseline, after idle steps and after the edit. A second test covers the
 * drawing size and content marked as unknown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "platform/gl/gl_frame_signature.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// A small screen of every kind of thing drawn: a camera, a lit textured quad, an overlay canvas
// with a picture, a label and a fading group.
struct Screen {
    // The raw pointers below lead to nodes and components made in this world and are valid only as
    // long as it lives. The material, texture and mesh are shared with the scene, so a case can
    // alter them in place and the scene sees it.
    TestWorld world;
    Camera* camera;
    Node* quad;
    std::shared_ptr<Material> material;
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Mesh> mesh;
    Light* light;
    Node* panel;
    CanvasGroup* group;
    Label* label;
    RawImage* picture;
    Image* image;

    Screen() {
        World& w = world.world();
        w.screen().setSize(320, 240);
        camera = &w.createNode("Camera").addComponent<Camera>();
        light = &w.createNode("Light").addComponent<Light>();
        texture = std::make_shared<Texture2D>(4, 4);
        material = std::make_shared<Material>("Standard");
        // The quad reaches this texture only through its material, so the case that draws on it
        // checks that the signature follows that link.
        material->setMainTexture(texture);
        mesh = Mesh::createQuad();
        quad = &w.createNode("Quad");
        quad->addComponent<MeshFilter>(mesh);
        quad->addComponent<MeshRenderer>(material);
        Node& canvas = w.createNode("Canvas");
        canvas.addComponent<RectTransform>();
        canvas.addComponent<Canvas>();
        panel = &canvas.createChild("Panel");
        panel->addComponent<RectTransform>();
        // The group sits on the panel above the label, the picture and the gauge, so fading it
        // concerns graphics on child nodes and not one on its own node.
        group = &panel->addComponent<CanvasGroup>();
        Node& text = panel->createChild("Text");
        text.addComponent<RectTransform>();
        label = &text.addComponent<Label>();
        label->setText("Recherche d'une affiche");
        Node& raw = panel->createChild("Picture");
        raw.addComponent<RectTransform>();
        picture = &raw.addComponent<RawImage>();
        // A texture of its own, not the quad's, so that a new video frame can reach the signature
        // only through the picture.
        picture->texture = std::make_shared<Texture2D>(2, 2);
        Node& filled = panel->createChild("Gauge");
        filled.addComponent<RectTransform>();
        image = &filled.addComponent<Image>();
    }

    // Starts from a new object each time, so that two results can be compared without any trace of
    // the earlier scene pass.
    std::uint64_t signature() {
        GlFrameSignature s;
        s.addScene(world.world(), 320, 240);
        return s.value();
    }
};

TEST(GlFrameSignature, StaysWhileNothingDrawnChangesAndMovesWithEachThingThatIs) {
    // Some cases ask for more than a visible difference: an empty node counts although it draws
    // nothing, and a video frame counts by its apply() alone, with no pixel set.
    const struct {
        const char* change;
        std::function<void(Screen&)> apply;
    } cases[] = {
        {"a node moved",
         [](Screen& s) {
             // A hundredth of a unit is enough: small moves must not be rounded away.
             s.quad->transform().setLocalPosition({0, 0.01f, 0});
         }},
        {"a node turned",
         [](Screen& s) {
             s.quad->transform().setLocalEulerAngles({0, 0, 1});
         }},
        {"a node hidden", [](Screen& s) { s.quad->setActive(false); }},
        {"a node added", [](Screen& s) { s.world.world().createNode("Empty"); }},
        {"a renderer disabled",
         [](Screen& s) { s.quad->getComponent<MeshRenderer>()->setEnabled(false); }},
        {"a material colour", [](Screen& s) { s.material->setColor(Color::red()); }},
        {"a material's texture drawn on",
         [](Screen& s) {
             s.texture->setPixel(0, 0, Color::red());
             s.texture->apply();
         }},
        {"a mesh changed", [](Screen& s) { s.mesh->markChanged(); }},
        {"the camera's field of view", [](Screen& s) { s.camera->fieldOfView = 50.0f; }},
        {"the camera's clear colour", [](Screen& s) { s.camera->backgroundColor = Color::red(); }},
        {"a light dimmed", [](Screen& s) { s.light->intensity = 0.5f; }},
        {"the fog", [](Screen& s) { s.world.world().renderSettings().fog = true; }},
        {"a group faded", [](Screen& s) { s.group->alpha = 0.5f; }},
        {"a label's text", [](Screen& s) { s.label->setText("Affiche reconnue"); }},
        {"a label's size", [](Screen& s) { s.label->fontSize = 20.0f; }},
        {"a graphic's colour", [](Screen& s) { s.label->color = Color::red(); }},
        {"a video frame in a picture",
         [](Screen& s) { std::static_pointer_cast<Texture2D>(s.picture->texture)->apply(); }},
        {"a picture's part shown", [](Screen& s) { s.picture->uvRect = Rect(0, 0, 0.5f, 1); }},
        {"a gauge filled", [](Screen& s) { s.image->fillAmount = 0.5f; }},
        {"a panel resized",
         [](Screen& s) {
             s.panel->getComponent<RectTransform>()->setSizeDelta({50, 50});
         }},
    };
    for (const auto& c : cases) {
        // A new scene for each case, so that edits do not add up and each must change the
        // signature by itself.
        Screen screen;
        // The baseline is taken after two steps, so that what the first frames set up is not
        // mistaken for a change.
        screen.world.step(2);
        const std::uint64_t still = screen.signature();
        screen.world.step(3);
        // Guards the check below: if idle steps alone changed the value, a difference after the
        // edit would prove nothing. A failure here ends the whole test, while the EXPECT below
        // lets the other cases run.
        ASSERT_EQ(screen.signature(), still) << "nothing changed before: " << c.change;
        c.apply(screen);
        // The edit is followed by a step, as in a running program, before the scene is read again.
        screen.world.step();
        EXPECT_NE(screen.signature(), still) << c.change;
    }
}

TEST(GlFrameSignature, TellsTheScreenSizeAndWhatCannotBeToldApart) {
    Screen screen;
    // The size is an argument of the scene pass. The world's own screen stays at 320 by 240 in
    // both passes, so only the argument can make the values differ.
    GlFrameSignature small;
    small.addScene(screen.world.world(), 320, 240);
    GlFrameSignature large;
    large.addScene(screen.world.world(), 640, 480);
    EXPECT_NE(small.value(), large.value());

    // Two new objects given the same single call must still differ, so a frame holding something
    // unknown does not pass for an unchanged one.
    GlFrameSignature first;
    first.addUnknown();
    GlFrameSignature second;
    second.addUnknown();
    EXPECT_NE(first.value(), second.value());
}

}  // namespace
}  // namespace korvel::testing
