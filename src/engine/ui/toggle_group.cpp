/*
 * Keeps the list of registered toggles and switches the others off when one reports that it was
 * turned on. Switching a toggle off does not call back into the group, so toggleTurnedOn does not
 * re-enter itself through those calls.
 */
#include "engine/ui/toggle_group.h"

#include <algorithm>

#include "engine/ui/toggle.h"

namespace korvel {

// Returns a copy without dead references, so a listener that registers or unregisters a toggle
// does not disturb a loop over the result.
std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const Ref<Toggle>& t : toggles_) {
        if (t)
            out.push_back(t.get());
    }
    return out;
}

std::vector<Toggle*> ToggleGroup::activeToggles() const {
    std::vector<Toggle*> out = toggles();
    std::erase_if(out, [](const Toggle* t) { return !t->isOn(); });
    return out;
}

bool ToggleGroup::anyTogglesOn() const {
    return !activeToggles().empty();
}

void ToggleGroup::setAllTogglesOff(bool sendCallback) {
    for (Toggle* t : toggles()) {
        if (sendCallback)
            t->setIsOn(false);
        else
            t->setIsOnWithoutNotify(false);
    }
}

// When one toggle must stay on and none is, the earliest registered is chosen, and its listeners
// are notified.
void ToggleGroup::start() {
    if (allowSwitchOff || anyTogglesOn())
        return;
    if (const auto all = toggles(); !all.empty())
        all.front()->setIsOn(true);
}

void ToggleGroup::registerToggle(Toggle& toggle) {
    // Dead references are dropped here, and a toggle already listed is not added twice, so
    // repeated registration is harmless.
    std::erase_if(toggles_, [](const Ref<Toggle>& t) { return !t; });
    if (std::none_of(toggles_.begin(), toggles_.end(),
                     [&](const Ref<Toggle>& t) { return t == &toggle; }))
        toggles_.emplace_back(&toggle);
}

void ToggleGroup::unregisterToggle(Toggle& toggle) {
    std::erase_if(toggles_, [&](const Ref<Toggle>& t) { return !t || t == &toggle; });
}

void ToggleGroup::toggleTurnedOn(Toggle& toggle, bool notify) {
    for (Toggle* other : toggles()) {
        if (other == &toggle || !other->isOn())
            continue;
        if (notify)
            other->setIsOn(false);
        else
            other->setIsOnWithoutNotify(false);
    }
}

}  // namespace korvel
