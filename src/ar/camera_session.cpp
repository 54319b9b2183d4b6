/*
 * Adjusts the AR camera from behaviours in the scene. One behaviour brings the platform up in
 * awake() and inherits the focus handling, which sets a mode in start() and then polls the input
 * in update(); the other disables AR components on the main camera's node. The platform is looked
 * up anew at each use, and a world without it simply skips the step.
 */
#include "ar/camera_session.h"

#include "ar/ar_initialization_error_handler.h"

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/ar_platform.h"
#include "platform/ar_video_background.h"

namespace korvel {

void FocusManager::start() {
    if (ArPlatform* ar = world().service<ArPlatform>())
        ar->setFocusMode(FocusMode::FOCUS_MODE_CONTINUOUSAUTO);
}

void FocusManager::update() {
    if (!world().input().getButtonDown("Fire1"))
        return;
    if (ArPlatform* ar = world().service<ArPlatform>())
        ar->setFocusMode(FocusMode::FOCUS_MODE_TRIGGERAUTO);
}

void startARPlatform::awake() {
    if (ArPlatform* ar = world().service<ArPlatform>(); ar && !ar->isInitialized())
        ar->initialize();
    // The request is kept in a member so that it outlives awake(); no code here waits for the
    // answer.
    Permissions* permissions = world().service<Permissions>();
    if (permissions && !permissions->hasUserAuthorizedPermission(kPermissionFineLocation))
        locationRequest_ = permissions->requestUserPermission(kPermissionFineLocation, {});
}

void NoARPlease::start() {
    Camera* camera = Camera::main(world());
    if (!camera)
        return;
    Node& node = camera->node();
    if (auto* session = node.getComponent<ArSession>())
        session->setEnabled(false);
    if (auto* background = node.getComponent<ArVideoBackground>())
        background->setEnabled(false);
    if (auto* errors = node.getComponent<ArInitializationErrorHandler>())
        errors->setEnabled(false);
}

}  // namespace korvel
