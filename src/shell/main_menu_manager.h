#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// The main menu's buttons, one screen each.
class MainMenuManager : public Behaviour {
  public:
    void launchCredit();
    void launchAR_AUTO();
    void launchAR_DEMO();
    void launch_MainMenu();
};

}  // namespace korvel
