#pragma once

#include "engine/scene/behaviour.h"
#include "platform/permissions.h"

namespace korvel {

// Continuous autofocus from the start; a tap asks for one focusing run.
class FocusManager : public Behaviour {
  public:
    void start() override;
    void update() override;
};

// Starts the AR platform and asks for the location the statistics record, then manages the
// focus as FocusManager does.
class startARPlatform : public FocusManager {
  public:
    void awake() override;
    void stopARPlatform() {}

  private:
    PermissionRequest locationRequest_;
};

// On a scene without AR: switches off, on the main camera, the session that moves it with the
// tracked pose, the camera picture behind it and the start failure message.
class NoARPlease : public Behaviour {
  public:
    void start() override;
};

}  // namespace korvel
