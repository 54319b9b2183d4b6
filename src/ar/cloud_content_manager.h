#pragma once

#include "engine/scene/behaviour.h"
#include "platform/ar_platform.h"

namespace korvel {

class ContentManager2;

// Forwards recognitions, tracking state and close requests to the AR controller.
class CloudContentManager : public Behaviour {
  public:
    Ref<ContentManager2> contentManager;

    void HandleTargetFinderResult(const TargetSearchResult& result);
    void ShowTargetInfo(bool showInfo);
    void DeleteTarget();
};

}  // namespace korvel
