#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/animation/animation_clip.h"
#include "engine/scene/behaviour.h"

namespace korvel {

// The playing state of one clip of an Animation, known by the name the clip was added under.
struct AnimationState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
    // Multiplies the world's time step; 0 holds the pose while the clip still counts as playing.
    float speed = 1.0f;
    // Seconds into the clip.
    float time = 0.0f;
    // True while the clip plays.
    bool enabled = false;
    AnimationWrapMode wrapMode = AnimationWrapMode::Once;

    float length() const { return clip ? clip->length : 0.0f; }
    // Time as a fraction of the length (0 for an empty clip).
    float normalizedTime() const { return length() > 0.0f ? time / length() : 0.0f; }
    void setNormalizedTime(float t) { time = t * length(); }
};

// Plays named clips on its node and the nodes below it, each with its own speed, as imported
// models and simple animated elements need. With `playAutomatically`, the default `clip` starts
// whenever the component becomes live; becoming disabled or inactive stops and rewinds every
// clip, as the engine does. Copies (cloned models) keep the clips and their states.
class Animation : public Cloneable<Animation, Behaviour> {
  public:
    Animation() = default;
    Animation(const Animation& other);

    // The clip `play()` and automatic play start; added to the clips when first played.
    std::shared_ptr<AnimationClip> clip;
    bool playAutomatically = true;

    // Adds a clip under `name` (its own name when empty), replacing a clip of the same name. The
    // state takes the clip's wrap mode.
    void addClip(std::shared_ptr<AnimationClip> clip, std::string name = {});
    void removeClip(std::string_view name);
    int getClipCount() const { return static_cast<int>(states_.size()); }

    // The state of the clip of that name, or null. States stay where they are until their clip
    // is removed.
    AnimationState* operator[](std::string_view name) { return state(name); }
    AnimationState* state(std::string_view name);
    const std::list<AnimationState>& states() const { return states_; }

    // Plays the default clip, or the named one, stopping the others. A clip that is already
    // playing goes on from where it is. False when there is no such clip.
    bool play();
    bool play(std::string_view name);
    // Stops and rewinds every clip, or the named one.
    void stop();
    void stop(std::string_view name);
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;

    void onEnable() override;
    void start() override;
    void update() override;
    void onDisable() override;

  private:
    void advance(AnimationState& s, float dt);

    std::list<AnimationState> states_;
    // Automatic play waits for a clip given after the component was added.
    bool autoPlayPending_ = false;
};

}  // namespace korvel
