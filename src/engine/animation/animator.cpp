/*
 * Advances a state machine once per frame and poses the node from the current state's clip. The
 * public methods go through bind(), which copies the parameter defaults and picks the first state
 * on demand, so even the const readers work before the first update. play() and a taken transition
 * both end in enter(), which sets the state and its clock together. States and transitions are
 * read from the controller, while parameter values, current state and time are kept per animator.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/node.h"

namespace korvel {

// Dropping bound_ when the controller is gone makes the same controller count as new if it is set
// again later, so it starts over from its defaults.
bool Animator::bind() const {
    if (!controller) {
        bound_.reset();
        values_.clear();
        current_.clear();
        return false;
    }
    if (bound_ == controller) {
        // States added to the controller after it was bound.
        if (current_.empty() && !controller->states().empty())
            current_ = controller->states().front().name;
        return true;
    }
    bound_ = controller;
    values_.clear();
    // Only a Bool can start true; a trigger starts unset whatever its defaultValue holds.
    for (const AnimatorParameter& p : controller->parameters())
        values_[p.name] = p.type == AnimatorParameterType::Bool && p.defaultValue;
    current_ = controller->states().empty() ? std::string() : controller->states().front().name;
    time_ = 0.0f;
    return true;
}

// The pointer leads into values_ and is good only until a later bind() clears the map, so callers
// use it at once.
bool* Animator::value(std::string_view name) const {
    if (!bind()) {
        log::warning("Animator of '" + node().name() + "' has no controller");
        return nullptr;
    }
    auto it = values_.find(name);
    if (it == values_.end()) {
        log::warning("Parameter '" + std::string(name) + "' does not exist.");
        return nullptr;
    }
    return &it->second;
}

void Animator::setBool(std::string_view name, bool v) {
    if (bool* slot = value(name))
        *slot = v;
}

bool Animator::getBool(std::string_view name) const {
    const bool* slot = value(name);
    return slot && *slot;
}

void Animator::setTrigger(std::string_view name) {
    setBool(name, true);
}

void Animator::resetTrigger(std::string_view name) {
    setBool(name, false);
}

const std::string& Animator::currentStateName() const {
    bind();
    return current_;
}

// Looks in bound_, so callers bind first. A missing state and a missing clip both give 0.
float Animator::currentLength() const {
    const AnimatorState* s = bound_ ? bound_->findState(current_) : nullptr;
    return s && s->clip ? s->clip->length : 0.0f;
}

float Animator::normalizedTime() const {
    if (!bind())
        return 0.0f;
    const float length = currentLength();
    // A state without a clip has nothing left to play.
    return length > 0.0f ? time_ / length : 1.0f;
}

void Animator::enter(const std::string& state, float normalizedTime) {
    current_ = state;
    // current_ has to be set before this call, which looks it up. Entering a 2 second clip at 0.25
    // sets time_ to 0.5.
    const float length = currentLength();
    time_ = std::isfinite(normalizedTime) ? normalizedTime * length : 0.0f;
}

void Animator::play(std::string_view stateName, float normalizedTime) {
    if (!bind() || !controller->findState(stateName)) {
        log::warning("Animator of '" + node().name() + "' has no state '" + std::string(stateName) +
                     "'");
        return;
    }
    enter(std::string(stateName), normalizedTime);
}

bool Animator::transitionReady(const AnimatorTransition& t) const {
    if (!bound_->findState(t.to))
        return false;
    // The fraction keeps growing while a clip loops, so an exit time of 1.5 means halfway through
    // the second pass.
    if (t.exitTime && normalizedTime() < *t.exitTime)
        return false;
    for (const AnimatorCondition& c : t.conditions) {
        const AnimatorParameter* p = bound_->findParameter(c.parameter);
        if (!p)
            return false;
        const bool v = values_[c.parameter];
        if (p->type == AnimatorParameterType::Trigger ? !v : v != c.value)
            return false;
    }
    return true;
}

void Animator::update() {
    if (!bind() || current_.empty())
        return;
    const AnimatorTransition* taken = nullptr;
    for (const AnimatorTransition& t : controller->transitions()) {
        // Skipping the current state keeps a transition from any state from restarting its own
        // target while its conditions still hold.
        if (t.from.empty() && t.to != current_ && transitionReady(t)) {
            taken = &t;
            break;
        }
    }
    if (!taken) {
        for (const AnimatorTransition& t : controller->transitions()) {
            if (t.from == current_ && transitionReady(t)) {
                taken = &t;
                break;
            }
        }
    }
    if (taken) {
        // Only the triggers of the transition taken are used up; the others stay set for a later
        // frame.
        for (const AnimatorCondition& c : taken->conditions) {
            const AnimatorParameter* p = controller->findParameter(c.parameter);
            if (p && p->type == AnimatorParameterType::Trigger)
                values_[c.parameter] = false;
        }
        enter(taken->to, 0.0f);
    }

    // Looked up after the transition, so a new state already advances and poses in the frame it is
    // entered.
    const AnimatorState* state = controller->findState(current_);
    if (!state)
        return;
    time_ += world().time().deltaTime() * speed * state->speed;
    if (!std::isfinite(time_))
        time_ = 0.0f;
    if (!state->clip)
        return;
    const float length = state->clip->length;
    const bool loops = state->clip->wrapMode == AnimationWrapMode::Loop ||
                       state->clip->wrapMode == AnimationWrapMode::PingPong;
    float at = std::clamp(time_, 0.0f, length);
    // Wraps in both directions: with a length of 2, a time_ of 2.5 samples at 0.5, and one of
    // -0.5, from a negative speed, at 1.5.
    if (loops && length > 0.0f)
        at = time_ - length * std::floor(time_ / length);
    state->clip->sampleAnimation(node(), at);
}

}  // namespace korvel
