#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/core/asset.h"

namespace korvel {

enum class AnimatorParameterType { Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    bool defaultValue = false;
};

// A bool parameter must equal `value`; a trigger must be set (`value` is not read).
struct AnimatorCondition {
    std::string parameter;
    bool value = true;
};

// A state of the machine: a clip played at its own speed (no clip: a pose-less state).
struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
    float speed = 1.0f;
};

// Goes from `from` (empty: from any other state) to `to` once all conditions hold and, with an
// exit time, once the current state played that fraction of its clip.
struct AnimatorTransition {
    std::string from;
    std::string to;
    std::vector<AnimatorCondition> conditions;
    std::optional<float> exitTime;
};

// The state machine an Animator runs: states, parameters and transitions, shared by every
// animator that uses it. The first state is the default one.
class AnimatorController : public Asset {
  public:
    AnimatorController& addState(std::string name, std::shared_ptr<AnimationClip> clip = nullptr,
                                 float speed = 1.0f);
    AnimatorController& addBool(std::string name, bool defaultValue = false);
    AnimatorController& addTrigger(std::string name);
    AnimatorController& addTransition(std::string from, std::string to,
                                      std::vector<AnimatorCondition> conditions,
                                      std::optional<float> exitTime = std::nullopt);

    const std::vector<AnimatorState>& states() const { return states_; }
    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorTransition>& transitions() const { return transitions_; }
    const AnimatorState* findState(std::string_view name) const;
    const AnimatorParameter* findParameter(std::string_view name) const;

  private:
    std::vector<AnimatorState> states_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorTransition> transitions_;
};

}  // namespace korvel
