/*
 * Drives a single tween from its delay through its loops to completion. A step goes from advance
 * through goTo, which turns elapsed time into a loop number and a time within it, to show, which
 * calls the subclass's render and then the update callback. Start values are captured lazily by
 * prepare, and state_ decides whether anything still happens after each callback. Tweens inside a
 * sequence refuse direct control and defer to the outermost tween's state.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/log.h"

namespace korvel {

namespace {

// A null life means there is nothing to watch, as for an unset link, and counts as alive.
bool lifeAlive(const std::shared_ptr<ObjectLife>& life) {
    return !life || life->alive;
}

// Marks a tween busy while it renders, so that a `complete()` from one of its own callbacks is
// carried out once the step is over instead of re-entering it.
class BusyScope {
  public:
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

Tween::Tween(TweenManager& manager, float duration, TweenTarget target)
    : manager_(&manager), target_(std::move(target)), duration_(std::max(0.0f, duration)) {}

Tween::~Tween() = default;

Tween& Tween::setEase(Ease curve) {
    ease_ = curve;
    return *this;
}

Tween& Tween::setDelay(float seconds) {
    if (!timingLocked("delay")) {
        delay_ = std::max(0.0f, seconds);
        delayLeft_ = delay_;
    }
    return *this;
}

// Any negative count becomes -1, meaning forever, and 0 becomes 1, so loops_ is never 0.
Tween& Tween::setLoops(int loops, LoopType type) {
    if (!timingLocked("loops")) {
        loops_ = loops < 0 ? -1 : std::max(1, loops);
        loopType_ = type;
    }
    return *this;
}

Tween& Tween::setRelative(bool relative) {
    if (!timingLocked("relative"))
        relative_ = relative;
    return *this;
}

Tween& Tween::setSnapping(bool snapping) {
    snapping_ = snapping;
    return *this;
}

Tween& Tween::setUpdate(bool independentOfTimeScale) {
    independent_ = independentOfTimeScale;
    return *this;
}

Tween& Tween::setLink(const Object& owner) {
    link_ = owner.life();
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    onComplete_ = std::move(fn);
    return *this;
}

Tween& Tween::onUpdate(std::function<void()> fn) {
    onUpdate_ = std::move(fn);
    return *this;
}

void Tween::kill(bool complete) {
    if (controlledBySequence("killed") || state_ != State::Active)
        return;
    // The parameter hides the method of the same name, hence the explicit this.
    if (complete)
        this->complete();
    else
        state_ = State::Killed;
}

void Tween::complete() {
    if (controlledBySequence("completed") || state_ != State::Active)
        return;
    if (busy_) {
        completeRequested_ = true;
        return;
    }
    // Completing a tween that is still waiting skips the rest of its delay.
    delayLeft_ = 0.0;
    if (!prepare())
        return;
    {
        BusyScope busy(busy_);
        if (loops_ < 0 && duration_ > 0.0) {
            // Looping forever: the end is that of the loop under way.
            const std::int64_t pass = std::max<std::int64_t>(pass_, 0);
            const bool backwards = loopType_ == LoopType::Yoyo && pass % 2 == 1;
            show(pass, backwards ? 0.0 : duration_);
        } else {
            elapsed_ = fullDuration();
            goTo(elapsed_);
        }
    }
    // Does nothing if a callback killed the tween during the jump, so the completion is not called
    // then.
    finish();
}

void Tween::pause() {
    if (!controlledBySequence("paused"))
        paused_ = true;
}

void Tween::play() {
    if (!controlledBySequence("played"))
        paused_ = false;
}

bool Tween::isActive() const {
    return root().state_ == State::Active;
}

bool Tween::isPlaying() const {
    const Tween& r = root();
    return r.state_ == State::Active && !r.paused_;
}

bool Tween::targetsAlive() const {
    return lifeAlive(target_.life) && lifeAlive(link_);
}

// A zero duration counts as fully played, which also avoids dividing by zero.
float Tween::progress(double local) const {
    if (duration_ <= 0.0)
        return 1.0f;
    return ease(ease_, static_cast<float>(local / duration_));
}

// A dead target inside a sequence ends the whole sequence, because the state is set on the root.
bool Tween::checkAlive() {
    if (targetsAlive())
        return true;
    root().state_ = State::Killed;
    return false;
}

bool Tween::running() const {
    return root().state_ == State::Active;
}

Tween& Tween::root() {
    Tween* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

const Tween& Tween::root() const {
    const Tween* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

// Being advanced once is enough to lock the timing, even if the delay is still running, since
// delayLeft_ and the loop count are already in use.
bool Tween::timingLocked(const char* setting) const {
    if (!started_ && !advanced_ && !parent_)
        return false;
    log::warning(std::string("Tween ") + setting +
                 " ignored: the tween has started or belongs to a sequence");
    return true;
}

bool Tween::controlledBySequence(const char* action) const {
    if (!parent_)
        return false;
    log::warning(std::string("A tween inside a sequence cannot be ") + action +
                 " on its own; control the sequence");
    return true;
}

// An endless tween reports infinity, so the end test in advance can never succeed for it; 2
// seconds with 3 loops gives 6.
double Tween::fullDuration() const {
    if (loops_ < 0)
        return duration_ > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    return duration_ * loops_;
}

bool Tween::prepare() {
    if (started_)
        return true;
    if (!checkAlive())
        return false;
    startup();
    started_ = true;
    return true;
}

void Tween::advance(double dt) {
    if (state_ != State::Active || paused_)
        return;
    advanced_ = true;
    if (delayLeft_ > 0.0) {
        delayLeft_ -= dt;
        if (delayLeft_ > kTimeEpsilon)
            return;
        // Time left over after the delay is played at once: with 0.3 left and a step of 0.5, the
        // tween starts 0.2 seconds in.
        dt = std::max(0.0, -delayLeft_);
        delayLeft_ = 0.0;
    }
    if (!prepare())
        return;
    const double total = fullDuration();
    elapsed_ += dt;
    const bool done = elapsed_ >= total - kTimeEpsilon;
    if (done)
        elapsed_ = total;
    {
        BusyScope busy(busy_);
        goTo(elapsed_);
    }
    // A callback or a dead target may have ended the tween during the step; going on would
    // complete a killed tween.
    if (state_ != State::Active)
        return;
    if (done) {
        // A completion requested during the last step needs no extra handling, as the tween
        // finishes here anyway.
        finish();
    } else if (completeRequested_) {
        completeRequested_ = false;
        complete();
    }
}

void Tween::goTo(double t) {
    std::int64_t pass;
    double local;
    if (duration_ <= 0.0) {
        pass = loops_ > 0 ? loops_ - 1 : 0;
        local = 0.0;
    } else if (t >= fullDuration() - kTimeEpsilon) {
        // The exact end belongs to the last loop at full length; the division below would give the
        // start of a loop that does not exist.
        pass = loops_ - 1;
        local = duration_;
    } else {
        // The tolerance keeps rounding from leaving a step just short of a loop boundary. With a
        // duration of 1, t = 1.999995 counts as loop 2, and the slightly negative local time is
        // clamped to 0.
        pass = static_cast<std::int64_t>(std::floor((t + kTimeEpsilon) / duration_));
        local = std::clamp(t - static_cast<double>(pass) * duration_, 0.0, duration_);
    }
    if (loopType_ == LoopType::Yoyo && pass % 2 == 1)
        local = duration_ - local;
    show(pass, local);
}

void Tween::show(std::int64_t pass, double local) {
    const bool newPass = pass != pass_;
    // pass_ starts at -1, so the first render is always reported as a new loop.
    pass_ = pass;
    render(pass, local, newPass);
    if (onUpdate_ && running())
        onUpdate_();
}

void Tween::finish() {
    if (state_ != State::Active)
        return;
    // The state changes before the callback runs, so a kill or complete call from inside it
    // returns early and cannot call it twice.
    state_ = State::Completed;
    if (onComplete_)
        onComplete_();
}

}  // namespace korvel
