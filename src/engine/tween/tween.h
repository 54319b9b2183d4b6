#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/scene/object.h"
#include "engine/tween/easing.h"

namespace korvel {

class TweenManager;

enum class LoopType {
    Restart,      // every loop starts again from the start value
    Yoyo,         // every second loop plays backwards
    Incremental,  // every loop goes on from where the previous one ended
};

// The object a tween animates: the key `TweenManager::kill(target)` matches, and the liveness
// that stops the tween once the object is destroyed. Both empty for a free-standing value tween.
struct TweenTarget {
    const Object* key = nullptr;
    std::shared_ptr<ObjectLife> life;
};

// One animation run by a `TweenManager`: a value moving from where it is when the tween starts to
// an end value over `duration` seconds (or, for a sequence, a timeline of other tweens).
//
// A tween starts on the first manager update after its delay: it captures its start value then,
// so zero-duration tweens complete on that update. Settings are chained on the reference the
// manager returns; that reference is valid until the manager's next update after the tween ended,
// so keep a `TweenHandle` to reach the tween later. Defaults: ease OutQuad (Linear for
// sequences), one loop, scaled time.
//
// A tween whose target or linked object was destroyed stops silently, without its completion.
// Callbacks run inside the manager's update; one that throws is logged and ends its tween.
class Tween : public std::enable_shared_from_this<Tween> {
  public:
    virtual ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    Tween& setEase(Ease curve);
    // Seconds before the tween starts; played once, not per loop.
    Tween& setDelay(float seconds);
    // `loops` plays of the tween; -1 loops forever (once inside a sequence).
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    // The end value is an offset from the start value.
    Tween& setRelative(bool relative = true);
    // Values and positions are rounded to whole units at every step (colours excepted).
    Tween& setSnapping(bool snapping = true);
    // Plays in unscaled time, whatever the world's time scale.
    Tween& setUpdate(bool independentOfTimeScale);
    // Also stops silently when `owner` is destroyed, e.g. the behaviour whose callbacks it calls.
    Tween& setLink(const Object& owner);
    Tween& onComplete(std::function<void()> fn);
    // Called after every step that changed the animated values.
    Tween& onUpdate(std::function<void()> fn);

    // Stops at once; with `complete`, first jumps to the end and calls the completion.
    void kill(bool complete = false);
    // Jumps to the end (of the current loop when looping forever) and calls the completion.
    void complete();
    void pause();
    void play();
    // Neither completed nor killed. A tween inside a sequence reports its sequence's state.
    bool isActive() const;
    bool isPlaying() const;

    // Seconds of one loop.
    float duration() const { return static_cast<float>(duration_); }

  protected:
    Tween(TweenManager& manager, float duration, TweenTarget target);

    // Captures the start values; called once, when the tween first plays.
    virtual void startup() = 0;
    // Shows the state `local` seconds into loop `pass` (mirrored already for a yoyo's backward
    // loops). `newPass` is set when the loop changed since the previous call.
    virtual void render(std::int64_t pass, double local, bool newPass) = 0;
    virtual bool targetsAlive() const;

    // Eased progress through one loop at `local` seconds.
    float progress(double local) const;
    // False, and the outermost tween stopped silently, when a target died.
    bool checkAlive();
    // Whether the outermost tween is still running; a callback may have ended it.
    bool running() const;
    bool relative() const { return relative_; }
    bool snapping() const { return snapping_; }
    LoopType loopType() const { return loopType_; }

  private:
    friend class TweenManager;
    friend class TweenSequence;

    enum class State { Active, Completed, Killed };
    static constexpr double kTimeEpsilon = 1e-5;

    Tween& root();
    const Tween& root() const;
    bool timingLocked(const char* setting) const;
    bool controlledBySequence(const char* action) const;
    double fullDuration() const;
    // Starts the tween if needed; false when a target died.
    bool prepare();
    void advance(double dt);
    void goTo(double t);
    void show(std::int64_t pass, double local);
    void finish();

    TweenManager* manager_;
    Tween* parent_ = nullptr;
    TweenTarget target_;
    std::shared_ptr<ObjectLife> link_;
    std::function<void()> onComplete_;
    std::function<void()> onUpdate_;
    double duration_;
    double delay_ = 0.0;
    double delayLeft_ = 0.0;
    double elapsed_ = 0.0;
    std::int64_t pass_ = -1;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    State state_ = State::Active;
    bool relative_ = false;
    bool snapping_ = false;
    bool independent_ = false;
    bool paused_ = false;
    bool advanced_ = false;
    bool started_ = false;
    bool busy_ = false;
    bool completeRequested_ = false;
};

}  // namespace korvel
