#pragma once

#include <string>

#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// On the AR camera: uploads the camera picture that its child "BackgroundPlane" shows to the
// content server as a new marker candidate. The settings "screenShotURL", "UDID_User" and
// "INTERFACE", when present, replace the values the scene gave. F9 in the window sends too.
class CaptureAndSendScreen : public Behaviour {
  public:
    std::string screenShotURL;
    std::string UDID_User;
    std::string INTERFACE;
    Ref<Node> nodeTex;

    void start() override;
    void update() override;
    void sendCapture();

  private:
    Routine IMPL_sendCapture();
};

}  // namespace korvel
