#pragma once

#include "engine/ui/action_list.h"
#include "widgets/click_action_element.h"

namespace korvel {

// Fires its action list when its collider is tapped.
class ClickActionLauncher : public ClickActionElement {
  public:
    ActionList& onLaunchActionEvent() { return m_OnLaunchAction; }
    void setOnLaunchActionEvent(ActionList actions) { m_OnLaunchAction = std::move(actions); }

    void TriggerAction() override { m_OnLaunchAction.invoke(); }

  private:
    ActionList m_OnLaunchAction;
};

}  // namespace korvel
