#pragma once

namespace korvel {

// Runs the world's live tweens once a frame.
class TweenManager {
  public:
    void update(float deltaTime, float unscaledDeltaTime);
};

}  // namespace korvel
