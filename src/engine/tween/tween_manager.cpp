/*
 * Creates tweens, owns them in one list and steps them once per update. The factory methods wrap a
 * getter and setter, or a specialised tween, together with the object whose life limits it. Ending
 * a tween only changes its state; the entry stays in the list until the sweep at the end of the
 * next update. Queries and kills therefore check the state, and they skip tweens that belong to a
 * sequence, which are reached through that sequence.
 */
#include "engine/tween/tween_manager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/node.h"
#include "engine/scene/transform.h"
#include "engine/tween/tween_path.h"
#include "engine/tween/tween_rotation.h"

namespace korvel {

TweenManager::TweenManager() = default;

TweenManager::~TweenManager() = default;

void TweenManager::update(float deltaTime, float unscaledDeltaTime) {
    // Tweens created by callbacks during this pass start with the next update.
    const std::size_t count = tweens_.size();
    // Callbacks may append to the list and make it reallocate, so the loop uses indices and holds
    // its own shared pointer to the current tween instead of a reference into the vector.
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Tween> tween = tweens_[i];
        if (tween->parent_ || tween->state_ != Tween::State::Active)
            continue;
        if (!tween->targetsAlive()) {
            tween->state_ = Tween::State::Killed;
            continue;
        }
        // A throwing callback ends only its own tween; the remaining ones still get their step in
        // this update.
        try {
            tween->advance(tween->independent_ ? unscaledDeltaTime : deltaTime);
        } catch (const std::exception& e) {
            log::error(std::string("Tween stopped by an exception: ") + e.what());
            tween->state_ = Tween::State::Killed;
        } catch (...) {
            log::error("Tween stopped by an exception");
            tween->state_ = Tween::State::Killed;
        }
    }
    // Removal waits until the loop is over so that indices stay valid. Tweens that have joined a
    // sequence leave the list here too.
    std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) {
        return t->parent_ || t->state_ != Tween::State::Active;
    });
}

TweenTarget TweenManager::targetOf(const Object& owner) {
    return {&owner, owner.life()};
}

// The node is the key, so killing or querying by transform and by node matches the same tweens.
TweenTarget TweenManager::targetOf(const Transform& transform) {
    return targetOf(transform.node());
}

// The lambdas hold the transform by reference, so they depend on the node's life being checked
// before they are called.
Tween& TweenManager::move(Transform& target, Vector3 end, float duration) {
    return add<ValueTween<Vector3>>(
        targetOf(target), [&target] { return target.position(); },
        [&target](Vector3 p) { target.setPosition(p); }, end, duration);
}

Tween& TweenManager::localMove(Transform& target, Vector3 end, float duration) {
    return add<ValueTween<Vector3>>(
        targetOf(target), [&target] { return target.localPosition(); },
        [&target](Vector3 p) { target.setLocalPosition(p); }, end, duration);
}

Tween& TweenManager::rotation(Transform& target, bool local, RotateMode mode, Quaternion end,
                              Vector3 endEuler, float duration) {
    return add<RotationTween>(targetOf(target), target, local, mode, end, endEuler, duration);
}

// A quaternion end carries no number of turns, so the mode is fixed to Fast and the Euler angles
// are derived from it.
Tween& TweenManager::rotate(Transform& target, Quaternion end, float duration) {
    return rotation(target, false, RotateMode::Fast, end, end.eulerAngles(), duration);
}

// The angles are passed on beside the quaternion because it cannot tell them apart once they
// exceed a turn: 450 degrees and 90 give the same orientation.
Tween& TweenManager::rotate(Transform& target, Vector3 endEuler, float duration, RotateMode mode) {
    return rotation(target, false, mode, Quaternion::Euler(endEuler), endEuler, duration);
}

Tween& TweenManager::localRotate(Transform& target, Quaternion end, float duration) {
    return rotation(target, true, RotateMode::Fast, end, end.eulerAngles(), duration);
}

Tween& TweenManager::localRotate(Transform& target, Vector3 endEuler, float duration,
                                 RotateMode mode) {
    return rotation(target, true, mode, Quaternion::Euler(endEuler), endEuler, duration);
}

Tween& TweenManager::scale(Transform& target, Vector3 end, float duration) {
    return add<ValueTween<Vector3>>(
        targetOf(target), [&target] { return target.localScale(); },
        [&target](Vector3 s) { target.setLocalScale(s); }, end, duration);
}

Tween& TweenManager::scale(Transform& target, float end, float duration) {
    return scale(target, Vector3{end, end, end}, duration);
}

Tween& TweenManager::path(Transform& target, std::vector<Vector3> waypoints, float duration,
                          PathOptions options) {
    return add<PathTween>(targetOf(target), target, std::move(waypoints), options, duration);
}

Tween& TweenManager::fade(const Object& owner, std::function<Color()> get,
                          std::function<void(Color)> set, float endAlpha, float duration) {
    // Both lambdas copy the callables they use, so the caller's function objects may go away, but
    // whatever those refer to must last as long as the tween. The owner supplies only the key and
    // the life check.
    auto alpha = [get] { return get().a; };
    // Re-reads the colour so that a concurrent colour tween keeps its red, green and blue.
    auto setAlpha = [get, set](float a) { set(get().withAlpha(a)); };
    return add<ValueTween<float>>(targetOf(owner), std::move(alpha), std::move(setAlpha), endAlpha,
                                  duration);
}

TweenSequence& TweenManager::sequence() {
    std::shared_ptr<TweenSequence> sequence(new TweenSequence(*this));
    // Taken before the move, which leaves the local pointer empty; the sequence itself stays at
    // the same address.
    TweenSequence& ref = *sequence;
    tweens_.push_back(std::move(sequence));
    return ref;
}

// Returns how many tweens were told to stop. A tween busy with its own step is counted although
// its completion is carried out after that step.
int TweenManager::kill(const Object& target, bool complete) {
    int killed = 0;
    // The count is fixed first, so tweens that completion callbacks add for the same target are
    // left running.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Tween> tween = tweens_[i];
        if (tween->target_.key == &target && !tween->parent_ && tween->isActive()) {
            tween->kill(complete);
            ++killed;
        }
    }
    return killed;
}

int TweenManager::kill(const Transform& target, bool complete) {
    return kill(target.node(), complete);
}

void TweenManager::killAll(bool complete) {
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Tween> tween = tweens_[i];
        // Members of a sequence are skipped because they would only log a warning; killing their
        // sequence stops them.
        if (!tween->parent_)
            tween->kill(complete);
    }
}

// The state check is needed because ended tweens stay listed until the next update. Paused and
// delayed tweens count as tweening.
bool TweenManager::isTweening(const Object& target) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [&target](const auto& t) {
        return t->target_.key == &target && !t->parent_ && t->isActive();
    });
}

bool TweenManager::isTweening(const Transform& target) const {
    return isTweening(target.node());
}

// A sequence counts as one tween, whatever it contains.
std::size_t TweenManager::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(),
                      [](const auto& t) { return !t->parent_ && t->isActive(); }));
}

}  // namespace korvel
