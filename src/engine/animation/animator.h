#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/animation/animator_controller.h"
#include "engine/scene/behaviour.h"

namespace korvel {

// Runs an AnimatorController on its node: starts in the controller's first state, follows at
// most one transition per frame (those from any state first, then those of the current state,
// each in the order they were added), and poses the nodes below with the current state's clip,
// looping when the clip loops. Triggers stay set until a transition uses them. Parameters and the
// current state survive the component being disabled; a disabled animator does not advance.
class Animator : public Cloneable<Animator, Behaviour> {
  public:
    std::shared_ptr<AnimatorController> controller;
    // Multiplies the world's time step for every state.
    float speed = 1.0f;

    // Jumps to a state at a fraction of its clip. An unknown state is logged and ignored.
    void play(std::string_view stateName, float normalizedTime = 0.0f);

    // Unknown parameters are logged and read as false.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);

    // Empty without a controller or states.
    const std::string& currentStateName() const;
    bool isInState(std::string_view name) const { return currentStateName() == name; }
    // Time in the current state as a fraction of its clip; past 1 while a looping clip repeats.
    float normalizedTime() const;

    void update() override;

  private:
    // Takes the controller's defaults when the controller is new or changed; false without one.
    bool bind() const;
    bool* value(std::string_view name) const;
    bool transitionReady(const AnimatorTransition& t) const;
    void enter(const std::string& state, float normalizedTime);
    float currentLength() const;

    mutable std::shared_ptr<AnimatorController> bound_;
    mutable std::map<std::string, bool, std::less<>> values_;
    mutable std::string current_;
    mutable float time_ = 0.0f;
};

}  // namespace korvel
