/*
 * Plays tweens and callbacks from a single timeline. The building methods place items by start
 * time and stretch the total duration; startup sorts them, and after that the item list stays
 * fixed. render converts eased progress into a timeline position, and sweep moves the playhead
 * there through forward or backward, which drive the nested tweens and record on which side of the
 * playhead each item lies. Completions and callbacks run in the middle of a sweep and may stop the
 * sequence, hence the repeated running checks.
 */
#include "engine/tween/tween_sequence.h"

#include <algorithm>

#include "engine/core/log.h"

namespace korvel {

TweenSequence::TweenSequence(TweenManager& manager) : Tween(manager, 0.0f, TweenTarget{}) {
    setEase(Ease::Linear);
}

TweenSequence& TweenSequence::append(Tween& tween) {
    if (accepts(tween))
        add(duration_, tween);
    return *this;
}

TweenSequence& TweenSequence::join(Tween& tween) {
    if (accepts(tween))
        add(lastStart_, tween);
    return *this;
}

TweenSequence& TweenSequence::insert(float at, Tween& tween) {
    if (accepts(tween))
        add(std::max(0.0f, at), tween);
    return *this;
}

TweenSequence& TweenSequence::appendCallback(std::function<void()> fn) {
    if (!locked())
        addCallback(duration_, std::move(fn));
    return *this;
}

TweenSequence& TweenSequence::insertCallback(float at, std::function<void()> fn) {
    if (!locked())
        addCallback(std::max(0.0f, at), std::move(fn));
    return *this;
}

TweenSequence& TweenSequence::appendInterval(float seconds) {
    if (!locked()) {
        lastStart_ = duration_;
        duration_ += std::max(0.0f, seconds);
    }
    return *this;
}

bool TweenSequence::locked() const {
    if (!started_ && !advanced_ && !parent_ && state_ == State::Active)
        return false;
    log::error("A tween sequence cannot change once it has started or been nested");
    return true;
}

bool TweenSequence::accepts(const Tween& tween) const {
    if (locked())
        return false;
    if (&tween == this || tween.manager_ != manager_ || tween.parent_ || tween.advanced_ ||
        tween.state_ != State::Active) {
        log::error("Only a new tween of the same manager, in no other sequence, can be nested");
        return false;
    }
    return true;
}

// Turns the tween's own delay into part of its start, then clears it so that it is not waited for
// twice. Added at 2 with delay 0.5 and length 1, a tween starts at 2.5 and ends the timeline at
// 3.5, while a following join still starts from 2.
void TweenSequence::add(double at, Tween& tween) {
    // An endless tween has no finite length to place on the timeline, so this must come before the
    // length is taken.
    if (tween.loops_ < 0) {
        log::warning("A tween looping forever plays once inside a sequence");
        tween.loops_ = 1;
    }
    const double start = at + tween.delay_;
    tween.delay_ = 0.0;
    tween.delayLeft_ = 0.0;
    tween.parent_ = this;
    items_.push_back(Item{start, tween.fullDuration(), tween.shared_from_this(), {}});
    lastStart_ = at;
    duration_ = std::max(duration_, start + items_.back().length);
}

void TweenSequence::addCallback(double at, std::function<void()> fn) {
    items_.push_back(Item{at, 0.0, nullptr, std::move(fn)});
    lastStart_ = at;
    duration_ = std::max(duration_, at);
}

void TweenSequence::startup() {
    // forward stops at the first item that starts too late, so it relies on this order. The stable
    // sort keeps items with equal starts in the order they were added.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return a.start < b.start; });
}

bool TweenSequence::targetsAlive() const {
    if (!Tween::targetsAlive())
        return false;
    return std::all_of(items_.begin(), items_.end(),
                       [](const Item& item) { return !item.tween || item.tween->targetsAlive(); });
}

void TweenSequence::render(std::int64_t pass, double local, bool newPass) {
    if (newPass && shownPass_ >= 0) {
        // Play out the loop left behind, then rewind unless a yoyo turns back from there.
        const bool wasBackwards = loopType() == LoopType::Yoyo && shownPass_ % 2 == 1;
        sweep(wasBackwards ? 0.0 : duration_);
        if (!running())
            return;
        if (loopType() != LoopType::Yoyo) {
            sweep(0.0);
            if (!running())
                return;
        }
        // Cleared only after the old pass has been played out and rewound, so its completions
        // cannot fire twice but can fire again in the new pass.
        for (Item& item : items_)
            item.doneThisPass = false;
    }
    shownPass_ = pass;
    sweep(duration_ * progress(local));
}

void TweenSequence::sweep(double to) {
    // An equal position counts as forward, so a callback at time 0 fires on the first sweep to 0.
    if (to >= playhead_)
        forward(to);
    else
        backward(to);
    playhead_ = to;
}

void TweenSequence::forward(double to) {
    for (Item& item : items_) {
        if (item.start > to)
            break;
        if (item.side == Side::After)
            continue;
        if (!item.tween) {
            item.side = Side::After;
            // An ease that swings back and forth can cross the same item several times in a pass;
            // the flag lets it fire just once.
            if (!item.doneThisPass) {
                item.doneThisPass = true;
                if (item.callback)
                    item.callback();
                if (!running())
                    return;
            }
            continue;
        }
        Tween& tween = *item.tween;
        if (!tween.prepare())
            return;
        const double local = std::min(to - item.start, item.length);
        tween.goTo(local);
        if (!running())
            return;
        // The tolerance keeps a rounding error from leaving a tween just short of its end.
        const bool reachedEnd = local >= item.length - kTimeEpsilon;
        item.side = reachedEnd ? Side::After : Side::Inside;
        if (reachedEnd && !item.doneThisPass) {
            item.doneThisPass = true;
            if (tween.onComplete_)
                tween.onComplete_();
            if (!running())
                return;
        }
    }
}

void TweenSequence::backward(double to) {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        Item& item = *it;
        // Skips rather than stops, because an item with an earlier start may be longer and still
        // reach past the target position.
        if (item.side == Side::Before || item.start + item.length < to)
            continue;
        if (!item.tween) {
            // Going backwards a callback is only rearmed, not called.
            if (to <= item.start)
                item.side = Side::Before;
            continue;
        }
        const double local = std::max(0.0, to - item.start);
        item.tween->goTo(local);
        if (!running())
            return;
        item.side = local <= 0.0 ? Side::Before : Side::Inside;
    }
}

}  // namespace korvel
