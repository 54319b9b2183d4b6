/*
 * Forwards control calls to a tween through a weak reference, and quietly does nothing when the
 * tween is gone or has ended.
 */
#include "engine/tween/tween_handle.h"

namespace korvel {

namespace {

// Keeps the tween owned while a control call runs its callbacks.
std::shared_ptr<Tween> lockActive(const std::weak_ptr<Tween>& weak) {
    auto tween = weak.lock();
    return tween && tween->isActive() ? tween : nullptr;
}

}  // namespace

// The temporary ownership ends on return, so the pointer is only good while something else, such
// as the manager, still owns the tween.
Tween* TweenHandle::get() const {
    return lockActive(tween_).get();
}

bool TweenHandle::isPlaying() const {
    const auto tween = lockActive(tween_);
    return tween && tween->isPlaying();
}

void TweenHandle::kill(bool complete) const {
    if (const auto tween = lockActive(tween_))
        tween->kill(complete);
}

void TweenHandle::complete() const {
    if (const auto tween = lockActive(tween_))
        tween->complete();
}

void TweenHandle::pause() const {
    if (const auto tween = lockActive(tween_))
        tween->pause();
}

void TweenHandle::play() const {
    if (const auto tween = lockActive(tween_))
        tween->play();
}

}  // namespace korvel
