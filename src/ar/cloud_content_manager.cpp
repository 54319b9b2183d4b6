/*
 * Passes calls on to the linked ContentManager2: a recognition opens a marker by its
 * uniqueTargetId, tracking changes go to the found or lost handler, and a delete becomes a cancel
 * without error.
 */
#include "ar/cloud_content_manager.h"

#include "ar/content_manager2.h"
#include "engine/core/log.h"

namespace korvel {

void CloudContentManager::HandleTargetFinderResult(const TargetSearchResult& result) {
    log::info("<color=blue>HandleTargetFinderResult(): " + result.targetName + "</color>");
    if (contentManager)
        contentManager->TargetCreated(result.uniqueTargetId);
}

void CloudContentManager::ShowTargetInfo(bool showInfo) {
    if (!contentManager)
        return;
    if (showInfo) {
        contentManager->OnTrackingFound();
    } else {
        contentManager->OnTrackingLost();
    }
}

void CloudContentManager::DeleteTarget() {
    if (contentManager)
        contentManager->OnCancel(false);
}

}  // namespace korvel
