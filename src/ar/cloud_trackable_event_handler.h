#pragma once

#include "engine/scene/message_target.h"
#include "platform/ar_default_trackable_event_handler.h"
#include "platform/ar_platform.h"

namespace korvel {

class CloudContentManager;

// On the image-target node: receives the recognition and the tracking notifications and
// forwards them to the AR controller, keeping cloud recognition off while a marker is open.
class CloudTrackableEventHandler : public DefaultTrackableEventHandler, public MessageTarget {
  public:
    void awake() override;
    Ref<CloudContentManager> m_CloudContentManager;

    void start() override;
    void TargetCreated(const TargetSearchResult& targetSearchResult);
    void OnTrackingFound() override;
    void OnTrackingLost() override;
    void OnReset();
};

}  // namespace korvel
