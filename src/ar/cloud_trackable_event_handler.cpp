/*
 * Turns recognition messages and tracking callbacks into calls on a CloudContentManager found in
 * the scene. awake() registers the message handler and start() looks the manager up, so whatever
 * arrives while there is none is not forwarded. Found and lost both switch cloud recognition off;
 * of the methods here, only OnReset() switches it on again.
 */
#include "ar/cloud_trackable_event_handler.h"

#include "ar/cloud_content_manager.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace korvel {

namespace {

// Looks below the given node first, then below each top-level node of the scene in order, so a
// manager close to the target wins over one elsewhere.
CloudContentManager* findContentManager(const Node& node) {
    if (auto* m = node.getComponentInChildren<CloudContentManager>(true))
        return m;
    for (const auto& top : node.world().sceneRoot().children()) {
        if (auto* m = top->getComponentInChildren<CloudContentManager>(true))
            return m;
    }
    return nullptr;
}

}  // namespace

void CloudTrackableEventHandler::awake() {
    onMessage<TargetSearchResult>(
        "TargetCreated", [this](const TargetSearchResult& result) { TargetCreated(result); });
}

void CloudTrackableEventHandler::start() {
    DefaultTrackableEventHandler::start();
    m_CloudContentManager = findContentManager(node());
}

void CloudTrackableEventHandler::TargetCreated(const TargetSearchResult& targetSearchResult) {
    if (m_CloudContentManager)
        m_CloudContentManager->HandleTargetFinderResult(targetSearchResult);
}

void CloudTrackableEventHandler::OnTrackingFound() {
    log::info("<color=blue>OnTrackingFound()</color>");
    DefaultTrackableEventHandler::OnTrackingFound();
    if (ArPlatform* ar = world().service<ArPlatform>())
        ar->setCloudRecognitionEnabled(false);
    if (m_CloudContentManager)
        m_CloudContentManager->ShowTargetInfo(true);
}

void CloudTrackableEventHandler::OnTrackingLost() {
    log::info("<color=blue>OnTrackingLost()</color>");
    DefaultTrackableEventHandler::OnTrackingLost();
    if (ArPlatform* ar = world().service<ArPlatform>())
        ar->setCloudRecognitionEnabled(false);
    if (m_CloudContentManager)
        m_CloudContentManager->ShowTargetInfo(false);
}

void CloudTrackableEventHandler::OnReset() {
    log::info("<color=blue>OnReset()</color>");
    // OnTrackingLost() switches recognition off, so the call that switches it on has to come after
    // it.
    OnTrackingLost();
    if (m_CloudContentManager)
        m_CloudContentManager->DeleteTarget();
    if (ArPlatform* ar = world().service<ArPlatform>()) {
        ar->clearTrackables();
        ar->setCloudRecognitionEnabled(true);
    }
}

}  // namespace korvel
