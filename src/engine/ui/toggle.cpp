/*
 * Holds an on/off state and keeps the check mark, the group and the listeners in step with it.
 * Changes pass through set, which ignores a repeated value. Enabling and disabling the toggle
 * enters it in its group and takes it out.
 */
#include "engine/ui/toggle.h"

#include "engine/ui/toggle_group.h"

namespace korvel {

Toggle::Toggle(const Toggle& other)
    : Cloneable<Toggle, Selectable>(other),
      graphic(other.graphic),
      onValueChanged(other.onValueChanged),
      isOn_(other.isOn_),
      group_(other.group_) {}

void Toggle::setIsOn(bool on) {
    set(on, true);
}

void Toggle::setIsOnWithoutNotify(bool on) {
    set(on, false);
}

void Toggle::set(bool on, bool notify) {
    if (on == isOn_)
        return;
    // Stored before the calls below, so the group and listeners read the new state. The group
    // switches the others off first, so their notifications precede this one.
    isOn_ = on;
    showGraphic();
    if (on && group_ && isActiveAndEnabled())
        group_->toggleTurnedOn(*this, notify);
    if (notify)
        onValueChanged.invoke(on);
}

void Toggle::showGraphic() const {
    if (Graphic* g = graphic.get())
        g->setEnabled(isOn_);
}

void Toggle::setGroup(ToggleGroup* group) {
    if (group_ == group)
        return;
    if (ToggleGroup* old = group_.get(); old && isActiveAndEnabled())
        old->unregisterToggle(*this);
    group_ = group;
    // An inactive toggle only remembers the group; onEnable registers it later.
    if (group && isActiveAndEnabled()) {
        group->registerToggle(*this);
        if (isOn_)
            group->toggleTurnedOn(*this, true);
    }
}

void Toggle::onPointerClick(PointerEventData&) {
    if (!isInteractable())
        return;
    if (isOn_ && group_ && !group_->allowSwitchOff)
        return;
    setIsOn(!isOn_);
}

void Toggle::onEnable() {
    showGraphic();
    if (ToggleGroup* g = group_.get())
        g->registerToggle(*this);
}

void Toggle::onDisable() {
    if (ToggleGroup* g = group_.get())
        g->unregisterToggle(*this);
}

}  // namespace korvel
