/*
 * Keeps a list of named clip states, steps the enabled ones by the world's time step and poses the
 * node tree from them. Playing enables one state and rewinds the others; the pose changes at the
 * next update, where advance moves the time, maps it through the wrap mode and samples the clip.
 * Stopping resets states and leaves the nodes as last posed.
 */
#include "engine/animation/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/scene/node.h"

namespace korvel {

// The copied states share their clips with the source; autoPlayPending_ starts false and is set in
// onEnable.
Animation::Animation(const Animation& other)
    : Cloneable(other),
      clip(other.clip),
      playAutomatically(other.playAutomatically),
      states_(other.states_) {}

void Animation::addClip(std::shared_ptr<AnimationClip> added, std::string name) {
    if (!added)
        return;
    if (name.empty())
        name = added->name;
    AnimationState fresh;
    fresh.name = name;
    fresh.wrapMode = added->wrapMode;
    fresh.clip = std::move(added);
    // Overwriting in place keeps pointers from state() valid, but resets speed and time and stops
    // the clip if it was playing.
    if (AnimationState* existing = state(name))
        *existing = std::move(fresh);
    else
        states_.push_back(std::move(fresh));
}

void Animation::removeClip(std::string_view name) {
    states_.remove_if([name](const AnimationState& s) { return s.name == name; });
}

AnimationState* Animation::state(std::string_view name) {
    for (AnimationState& s : states_) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

bool Animation::play() {
    if (!clip)
        return false;
    // The lookup is by name, so a state already added under the default clip's name plays even if
    // it holds another clip.
    if (!state(clip->name))
        addClip(clip);
    return play(clip->name);
}

bool Animation::play(std::string_view name) {
    AnimationState* target = state(name);
    if (!target || !target->clip)
        return false;
    // The target's own time is left alone, so a time set before play is where it starts.
    for (AnimationState& s : states_) {
        if (&s != target) {
            s.enabled = false;
            s.time = 0.0f;
        }
    }
    target->enabled = true;
    return true;
}

void Animation::stop() {
    for (AnimationState& s : states_) {
        s.enabled = false;
        s.time = 0.0f;
    }
}

void Animation::stop(std::string_view name) {
    if (AnimationState* s = state(name)) {
        s->enabled = false;
        s->time = 0.0f;
    }
}

bool Animation::isPlaying() const {
    for (const AnimationState& s : states_) {
        if (s.enabled)
            return true;
    }
    return false;
}

bool Animation::isPlaying(std::string_view name) const {
    for (const AnimationState& s : states_) {
        if (s.name == name)
            return s.enabled;
    }
    return false;
}

void Animation::onEnable() {
    // Without a clip at this point, the request is kept for start, which plays a clip assigned in
    // between.
    autoPlayPending_ = playAutomatically && !clip;
    if (playAutomatically && clip)
        play();
}

void Animation::start() {
    if (autoPlayPending_ && playAutomatically && clip)
        play();
    autoPlayPending_ = false;
}

void Animation::onDisable() {
    stop();
}

void Animation::update() {
    const float dt = world().time().deltaTime();
    for (AnimationState& s : states_) {
        if (s.enabled)
            advance(s, dt);
    }
}

void Animation::advance(AnimationState& s, float dt) {
    if (!s.clip || !s.clip->alive()) {
        s.enabled = false;
        return;
    }
    const float length = s.clip->length;
    s.time += dt * s.speed;
    // Time accumulates, so a non-finite value would otherwise spoil every later step.
    if (!std::isfinite(s.time))
        s.time = 0.0f;
    float at = s.time;
    switch (s.wrapMode) {
        case AnimationWrapMode::Loop:
            // floor also wraps negative times from a negative speed: with length 2, time 5 gives 1
            // and -0.5 gives 1.5. The stored time itself runs on unwrapped.
            at = length > 0.0f ? s.time - length * std::floor(s.time / length) : 0.0f;
            break;
        case AnimationWrapMode::PingPong:
            if (length > 0.0f) {
                // One cycle is twice the length: with length 2, time 3 is on the way back and
                // samples at 1.
                const float cycle = s.time - 2.0f * length * std::floor(s.time / (2.0f * length));
                at = cycle <= length ? cycle : 2.0f * length - cycle;
            } else {
                at = 0.0f;
            }
            break;
        case AnimationWrapMode::ClampForever:
            at = std::clamp(s.time, 0.0f, length);
            break;
        case AnimationWrapMode::Once:
            // A negative speed ends the clip on passing 0, in its first pose; a clip of length 0
            // ends at its first update.
            if (s.time >= length || s.time < 0.0f) {
                // The last pose stays on the nodes; the clip itself rewinds.
                s.clip->sampleAnimation(node(), s.time < 0.0f ? 0.0f : length);
                s.enabled = false;
                s.time = 0.0f;
                return;
            }
            break;
    }
    s.clip->sampleAnimation(node(), at);
}

}  // namespace korvel
