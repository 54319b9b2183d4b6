// The fullscreen 3D view of the AR controller: a copy of a model in front of a backdrop, seen by
// its own camera, turned by a finger, with its animations played and paused.
#include <string>

#include "ar/content_manager2.h"
#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "interaction/finger_rotate.h"
#include "widgets/face3d_manager.h"

namespace korvel {

namespace {

std::vector<Ref<Animation>> animationsBelow(const Node& node) {
    std::vector<Ref<Animation>> found;
    for (Animation* animation : node.getComponentsInChildren<Animation>())
        found.emplace_back(animation);
    return found;
}

// The state of an animation's own clip, looked up by the clip's name.
AnimationState* clipState(Animation& animation) {
    return animation.clip ? animation.state(animation.clip->name) : nullptr;
}

void resetFingerRotation(const Ref<Node>& holder) {
    if (!holder)
        return;
    if (auto* rotate = holder->getComponent<FingerRotate>())
        rotate->Reset();
}

void setCameraOn(const Ref<Camera>& camera, bool on) {
    if (camera)
        camera->node().setActive(on);
}

}  // namespace

void ContentManager2::ShowFullscreenObject(Node* obj, Node* fullScreenObject) {
    // The view closes only through the widget that opened it, so both are needed.
    if (!obj || !fullScreenObject) {
        log::warning("Fullscreen 3D view: no widget or no model to show");
        return;
    }
    // The view is straightened before a new model is fitted: the fitting measures boxes along the
    // world axes, which a view left turned would distort.
    resetFingerRotation(CameraOBJContainer);
    Node* shown = fullScreenObject;
    if (!fullScreenObject->parent() && !updateFullscreenWithBoundingBoxRequest.empty()) {
        Node& holder = world().createNode(
            "ObjContainer" + std::to_string(FS_OBJ_container ? FS_OBJ_container->childCount() : 0));
        if (FS_OBJ_container)
            holder.transform().setParent(&FS_OBJ_container->transform(), true);
        // Shown before it is fitted: the fitting measures only what is shown, and the model
        // arrives hidden.
        fullScreenObject->setActive(true);
        updateFullscreenWithBoundingBoxRequest.raise(&holder, fullScreenObject, cubeEtalon.get(),
                                                     nullptr);
    } else if (fullScreenObject->parent()) {
        // Its container from an earlier opening.
        shown = fullScreenObject->parent();
    }
    shown->setActive(true);
    fullscreen3DObject = obj;

    HideContainer();
    setActive(sphereCloseUp, true);
    setActive(AROptions, false);
    setActive(cancelButton, false);
    setActive(closeButton, true);
    resetFingerRotation(CameraOBJContainer);
    Face3DManager& faces = Face3DManager::GetInstance();
    faces.isShowingContent = true;
    faces.isFullscreen = true;
    setCameraOn(arCamera, false);
    setCameraOn(fullscreenCamera, true);
    setActive(reframeButton, false);

    animations = animationsBelow(*fullScreenObject);
    if (animations.empty()) {
        setActive(playPauseAnimFs, false);
        return;
    }
    setActive(playPauseAnimFs, true);
    if (!playAnimFs || !pauseAnimFs)
        return;
    playAnimFs->onClick.clear();
    pauseAnimFs->onClick.clear();
    playAnimFs->node().setActive(false);
    pauseAnimFs->node().setActive(true);
    playAnimFs->onClick.add(*this, [this] { PlayAnimation(); });
    pauseAnimFs->onClick.add(*this, [this] { PauseAnimation(); });
}

void ContentManager2::PlayAnimation() {
    setAnimationsPlaying(true);
}

void ContentManager2::PauseAnimation() {
    setAnimationsPlaying(false);
}

void ContentManager2::setAnimationsPlaying(bool playing) {
    if (animations.empty() && fullscreen3DObject)
        animations = animationsBelow(*fullscreen3DObject);
    for (const Ref<Animation>& animation : animations) {
        if (!animation)
            continue;
        if (AnimationState* state = clipState(*animation))
            state->speed = playing ? 1.0f : 0.0f;
        if (playing)
            animation->play();
        else
            animation->playAutomatically = false;
    }
    // The button shown is the one that does the opposite.
    if (playAnimFs)
        playAnimFs->node().setActive(!playing);
    if (pauseAnimFs)
        pauseAnimFs->node().setActive(playing);
}

void ContentManager2::close3DFS() {
    if (!fullscreen3DObject)
        return;
    close3DFullscreen.raise();
    setActive(sphereCloseUp, false);
    if (FS_OBJ_container) {
        // They stay for a later opening; closing the marker destroys them.
        for (const auto& child : FS_OBJ_container->children())
            child->setActive(false);
    }
    setActive(closeButton, false);
    Face3DManager& faces = Face3DManager::GetInstance();
    faces.isFullscreen = false;
    faces.isShowingContent = false;
    fullscreen3DObject.reset();
    ShowContainer();
    showGUI();
    setActive(cancelButton, true);
    setCameraOn(arCamera, true);
    setCameraOn(fullscreenCamera, false);
    setActive(reframeButton, !isTracking3D);
    animations.clear();
    setActive(playPauseAnimFs, false);
}

}  // namespace korvel
