/*
 * Holds a world's clock as whole-nanosecond totals, so long runs gather no floating-point drift,
 * and converts to seconds on reading. World advances it as a friend; other code can change only
 * the fixed step and the time scale.
 */
#pragma once

#include <cstdint>

namespace korvel {

// Frame clock of a world. Every value comes from the steps the host injected; nothing here reads
// a wall clock.
class Time {
  public:
    // During fixed updates this is the fixed step, so the same movement code works in both kinds
    // of update.
    float deltaTime() const { return static_cast<float>(inFixed_ ? fixedDeltaTime_ : deltaTime_); }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
    float time() const { return static_cast<float>(scaledNs_ * 1e-9); }
    float unscaledTime() const { return static_cast<float>(unscaledNs_ * 1e-9); }
    // Prefer this in long runs: near 100000 seconds a float can only step by about 0.008.
    double timeAsDouble() const { return scaledNs_ * 1e-9; }
    float realtimeSinceStartup() const { return unscaledTime(); }
    float fixedDeltaTime() const { return static_cast<float>(fixedDeltaTime_); }
    void setFixedDeltaTime(float s) { fixedDeltaTime_ = s > 0 ? s : fixedDeltaTime_; }
    std::int64_t frameCount() const { return frameCount_; }
    float timeScale() const { return static_cast<float>(timeScale_); }
    // Zero freezes scaled time; negatives become zero so that it never runs backwards.
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

    std::int64_t scaledNanoseconds() const { return scaledNs_; }
    std::int64_t unscaledNanoseconds() const { return unscaledNs_; }

  private:
    friend class World;

    std::int64_t scaledNs_ = 0;
    std::int64_t unscaledNs_ = 0;
    double deltaTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double fixedDeltaTime_ = 0.02;
    double timeScale_ = 1.0;
    std::int64_t frameCount_ = 0;
    // Scaled time that fixed updates have not yet consumed.
    std::int64_t fixedAccumulatorNs_ = 0;
    bool inFixed_ = false;
};

}  // namespace korvel
