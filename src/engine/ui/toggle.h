#pragma once

#include "engine/scene/object.h"
#include "engine/ui/action_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_handlers.h"
#include "engine/ui/selectable.h"

namespace korvel {

class ToggleGroup;

// An on/off control; a click flips it. In a group, switching one toggle on switches the others
// off, and a toggle that is on cannot be switched off by a click unless the group allows all
// off. `graphic` (the check mark) is shown while the toggle is on.
class Toggle : public Cloneable<Toggle, Selectable>, public PointerClickHandler {
  public:
    Toggle() = default;
    Toggle(const Toggle& other);

    Ref<Graphic> graphic;
    ActionListOf<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Notifies `onValueChanged` when the value changes.
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);

    ToggleGroup* group() const { return group_.get(); }
    void setGroup(ToggleGroup* group);

    void onPointerClick(PointerEventData& data) override;
    void onEnable() override;
    void onDisable() override;

  private:
    void set(bool on, bool notify);
    void showGraphic() const;

    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

}  // namespace korvel
