/*
 * Collects the states, parameters and transitions of a state machine and finds the first two by
 * name. The add methods append and return the controller, so calls can be chained. Names are not
 * checked when added, so a transition may come before the states it names. Order matters to the
 * animator, which starts in the first state and tries transitions from front to back.
 */
#include "engine/animation/animator_controller.h"

namespace korvel {

AnimatorController& AnimatorController::addState(std::string name,
                                                 std::shared_ptr<AnimationClip> clip, float speed) {
    states_.push_back({std::move(name), std::move(clip), speed});
    return *this;
}

AnimatorController& AnimatorController::addBool(std::string name, bool defaultValue) {
    parameters_.push_back({std::move(name), AnimatorParameterType::Bool, defaultValue});
    return *this;
}

AnimatorController& AnimatorController::addTrigger(std::string name) {
    parameters_.push_back({std::move(name), AnimatorParameterType::Trigger, false});
    return *this;
}

AnimatorController& AnimatorController::addTransition(std::string from, std::string to,
                                                      std::vector<AnimatorCondition> conditions,
                                                      std::optional<float> exitTime) {
    transitions_.push_back({std::move(from), std::move(to), std::move(conditions), exitTime});
    return *this;
}

// With duplicate names the earliest state wins. The pointer leads into states_, so a later
// addState() may invalidate it.
const AnimatorState* AnimatorController::findState(std::string_view name) const {
    for (const AnimatorState& s : states_) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

const AnimatorParameter* AnimatorController::findParameter(std::string_view name) const {
    for (const AnimatorParameter& p : parameters_) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

}  // namespace korvel
