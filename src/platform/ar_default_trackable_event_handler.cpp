/*
 * Connects the AR platform's events to the scene. ArSession subscribes in awake, passes tracking
 * changes to the handler on the image-target node, which switches rendering below it, and in
 * update advances the platform and then copies its camera pose to its own transform.
 */
#include "platform/ar_default_trackable_event_handler.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/rendering_switch.h"
#include "engine/scene/message_target.h"

namespace korvel {

void DefaultTrackableEventHandler::OnTrackingFound() {
    setRenderingEnabledBelow(node(), true);
}

void DefaultTrackableEventHandler::OnTrackingLost() {
    setRenderingEnabledBelow(node(), false);
}

void ArSession::awake() {
    ArPlatform* ar = world().service<ArPlatform>();
    if (!ar)
        return;
    subscriptions_ += ar->newSearchResult.subscribe([this, ar](const TargetSearchResult& r) {
        log::info("Cloud recognition found " + r.targetName + " (" + r.uniqueTargetId + ")");
        ar->setCloudRecognitionEnabled(false);
        // Clearing first matters when the same target is recognised again: startTracking keeps the
        // tracking state for an unchanged id, so without this the target might not be reported as
        // found again.
        ar->clearTrackables();
        ar->startTracking(r.uniqueTargetId);
        if (imageTarget)
            sendMessage(*imageTarget, "TargetCreated", r);
    });
    subscriptions_ += ar->trackingFound.subscribe([this](const std::string&) {
        if (auto* h = handler())
            h->OnTrackingFound();
    });
    subscriptions_ += ar->trackingLost.subscribe([this](const std::string&) {
        if (auto* h = handler())
            h->OnTrackingLost();
    });
    // Initialised after subscribing, so no notification raised from here on is missed.
    if (!ar->isInitialized())
        ar->initialize();
}

DefaultTrackableEventHandler* ArSession::handler() const {
    return imageTarget ? imageTarget->getComponent<DefaultTrackableEventHandler>() : nullptr;
}

void ArSession::update() {
    ArPlatform* ar = world().service<ArPlatform>();
    if (!ar)
        return;
    ar->update(world().time().timeAsDouble());
    if (auto pose = ar->cameraPose()) {
        transform().setPosition(pose->position);
        transform().setRotation(pose->rotation);
    }
}

}  // namespace korvel
