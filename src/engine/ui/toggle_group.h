#pragma once

#include <vector>

#include "engine/scene/object.h"
#include "engine/ui/selectable.h"

namespace korvel {

class Toggle;

// Makes its toggles exclusive: at most one is on. With `allowSwitchOff` false, a click cannot
// switch off the toggle that is on, and starting the group switches the first toggle on when
// none is.
class ToggleGroup : public Cloneable<ToggleGroup, Behaviour> {
  public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other)
        : Cloneable<ToggleGroup, Behaviour>(other), allowSwitchOff(other.allowSwitchOff) {}

    bool allowSwitchOff = false;

    // The live toggles, in the order they joined.
    std::vector<Toggle*> toggles() const;
    std::vector<Toggle*> activeToggles() const;
    bool anyTogglesOn() const;
    // Switches every toggle off, whether or not the group allows it.
    void setAllTogglesOff(bool sendCallback = true);

    void start() override;

  private:
    friend class Toggle;
    void registerToggle(Toggle& toggle);
    void unregisterToggle(Toggle& toggle);
    // A toggle of the group was switched on: the others go off.
    void toggleTurnedOn(Toggle& toggle, bool notify);

    std::vector<Ref<Toggle>> toggles_;
};

}  // namespace korvel
