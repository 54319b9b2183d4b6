#pragma once

#include "engine/scene/behaviour.h"
#include "engine/ui/action_list.h"

namespace korvel {

// Fires a parameterless action list bound in the screen; subclasses decide when.
class ActionLauncher : public Behaviour {
  public:
    ActionList& onLaunchActionEvent() { return m_OnLaunchAction; }
    void setOnLaunchActionEvent(ActionList actions) { m_OnLaunchAction = std::move(actions); }

  protected:
    ActionList m_OnLaunchAction;
};

}  // namespace korvel
