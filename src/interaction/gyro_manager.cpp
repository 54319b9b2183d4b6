/*
 * Drives the main camera from the gyroscope and displays the readings on screen. start looks up
 * the camera and builds the labels; after that, update writes the rotation and lateUpdate
 * refreshes the texts each frame. Camera and labels are tested before use, so the labels still
 * work when there is no main camera.
 */
#include "interaction/gyro_manager.h"

#include <string>

#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/world.h"
#include "engine/math/vector_text.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

void GyroManager::start() {
    cam = Camera::main(world());
    // The camera is put at the origin once; afterwards only its rotation is changed here.
    if (cam)
        cam->transform().setPosition(Vector3::zero());
    buildDebugGUI();
}

void GyroManager::update() {
    const Gyroscope& gyro = world().input().gyro();
    if (cam && gyro.enabled)
        cam->transform().setRotation(GyroToEngine(gyro.attitude));
}

int GyroManager::debugFontSize() const {
    // Integer division, so a width of 1080 gives 27. lateUpdate asks again each frame, which lets
    // the size follow a change of screen width.
    return world().screen().width() / 40;
}

std::array<Label*, 3> GyroManager::debugLabels() const {
    // The entries are null until start has built the labels.
    return {debugLabels_[0].get(), debugLabels_[1].get(), debugLabels_[2].get()};
}

void GyroManager::lateUpdate() {
    const Screen& screen = world().screen();
    const int fontSize = debugFontSize();
    const std::string texts[3] = {
        std::string("Orientation: ") + orientationName(screen.currentOrientation()),
        "input.gyro.attitude: " + toText(world().input().gyro().attitude),
        "iphone width/font: " + std::to_string(screen.width()) + " : " + std::to_string(fontSize)};
    for (int i = 0; i < 3; ++i) {
        if (Label* label = debugLabels_[i].get()) {
            label->fontSize = static_cast<float>(fontSize);
            label->setText(texts[i]);
        }
    }
}

// Three lines at the top left of the screen, above everything else.
void GyroManager::buildDebugGUI() {
    Node& gui = node().createChild("GyroDebugGUI");
    gui.addComponent<RectTransform>();
    gui.addComponent<Canvas>().sortingOrder = 100;
    for (int i = 0; i < 3; ++i) {
        Node& line = gui.createChild("GyroLabel" + std::to_string(i));
        auto& rect = line.addComponent<RectTransform>();
        // Anchored to the full top edge with the pivot at the top left: a width of -20 and an x of
        // 10 leave a margin of 10 on both sides. The lines are 60 high and sit at y = -10, -70 and
        // -130.
        rect.setAnchors({0, 1}, {1, 1});
        rect.setPivot({0, 1});
        rect.setSizeDelta({-20, 60});
        rect.setAnchoredPosition({10, -10.0f - 60.0f * static_cast<float>(i)});
        auto& label = line.addComponent<Label>();
        label.color = Color::white();
        // Keeps the labels from catching touches meant for what lies beneath them.
        label.raycastTarget = false;
        debugLabels_[i] = label;
    }
}

}  // namespace korvel
