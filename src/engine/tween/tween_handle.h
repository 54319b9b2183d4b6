#pragma once

#include <memory>

#include "engine/tween/tween.h"

namespace korvel {

// Weak handle to a tween: reads as null once the tween completed or was killed, so it may be kept
// and used at any time.
class TweenHandle {
  public:
    TweenHandle() = default;
    TweenHandle(Tween& tween) : tween_(tween.weak_from_this()) {}  // NOLINT: taken implicitly

    Tween* get() const;
    explicit operator bool() const { return get() != nullptr; }
    bool isActive() const { return get() != nullptr; }
    bool isPlaying() const;

    void kill(bool complete = false) const;
    void complete() const;
    void pause() const;
    void play() const;
    void reset() { tween_.reset(); }

  private:
    std::weak_ptr<Tween> tween_;
};

}  // namespace korvel
