// The World's timers and routines.
#include "engine/core/world.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world_internals.h"

namespace korvel {

using namespace world_internals;

void World::addTimer(Behaviour& owner, std::string name, std::function<void()> fn, float delay,
                     float period) {
    // A negative period becomes -1, the mark of a one-shot timer; a period of 0 is a repeating
    // timer that fires on each run.
    const std::int64_t periodNs = period < 0.0f ? -1 : toNanoseconds(period);
    // The life record is kept beside the pointer because a new behaviour could get the address of
    // a dead one. A negative delay counts as 0.
    timers_.push_back(Timer{&owner, owner.life(), std::move(name), std::move(fn),
                            time_.scaledNs_ + toNanoseconds(std::max(delay, 0.0f)), periodNs});
}

// A null name matches all of the owner's timers. They are only marked here, because a timer's own
// function may call this while runTimers() is walking the list.
void World::cancelTimers(const Behaviour& owner, const std::string* name) {
    for (auto& t : timers_) {
        if (t.owner == &owner && t.ownerLife->alive && (!name || t.name == *name)) {
            t.cancelled = true;
        }
    }
}

bool World::hasTimers(const Behaviour& owner, const std::string* name) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) {
        return !t.cancelled && t.owner == &owner && t.ownerLife->alive &&
               (!name || t.name == *name);
    });
}

void World::runTimers() {
    // The count is taken up front, so timers added by a callback wait for the next run.
    const std::size_t count = timers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Copy what is needed: a timer may add timers and reallocate the list.
        if (timers_[i].cancelled || !timers_[i].ownerLife->alive) {
            timers_[i].cancelled = true;
            continue;
        }
        if (timers_[i].dueNs > time_.scaledNs_ + kToleranceNs)
            continue;
        auto fn = timers_[i].fn;
        if (timers_[i].periodNs < 0) {
            // Marked before fn() runs, so inside the callback hasTimers() no longer reports this
            // timer.
            timers_[i].cancelled = true;
        } else {
            // A repeating timer fires once a frame at most and keeps its own cadence.
            const std::int64_t period = std::max<std::int64_t>(timers_[i].periodNs, 1);
            // With due time 1.0 s, period 0.5 s and clock 2.2 s, the due time steps to 1.5, 2.0
            // and 2.5 s, and fn() runs once. The minimum of 1 ns keeps a zero period from looping
            // forever.
            while (timers_[i].dueNs <= time_.scaledNs_ + kToleranceNs)
                timers_[i].dueNs += period;
        }
        fn();
    }
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled; });
}

RoutineHandle World::startRoutine(Behaviour& owner, Routine routine) {
    if (!routine.valid())
        return {};
    auto task = std::make_shared<RoutineTask>();
    task->world = this;
    task->owner = &owner;
    task->top = std::move(routine);
    task->top.handle().promise().task = task.get();
    task->current = task->top.handle();
    // Listed before the first resume, so a stop requested from the routine's opening stretch finds
    // it. That stretch runs inside this call, not in the next frame.
    routines_.push_back(task);
    RoutineHandle handle(task);
    resume(task);
    return handle;
}

bool World::routineReady(const RoutineTask& task, bool endOfFrame) const {
    const Wait& w = task.wait;
    // End-of-frame waits are served only by the end-of-frame pass, and the other kinds only by the
    // normal pass.
    if ((w.kind == Wait::Kind::EndOfFrame) != endOfFrame)
        return false;
    switch (w.kind) {
        case Wait::Kind::NextFrame:
            return time_.frameCount_ > task.waitFrame;
        case Wait::Kind::Seconds:
            return time_.scaledNs_ - task.waitStartNs + kToleranceNs >= toNanoseconds(w.duration);
        case Wait::Kind::SecondsRealtime:
            return time_.unscaledNs_ - task.waitStartNs + kToleranceNs >= toNanoseconds(w.duration);
        case Wait::Kind::Until:
            // An empty predicate counts as fulfilled.
            return !w.predicate || w.predicate();
        case Wait::Kind::EndOfFrame:
            return true;
    }
    return false;
}

void World::resume(const std::shared_ptr<RoutineTask>& task) {
    // While this is set, finishTask() only marks the task, because a coroutine's frame must not be
    // destroyed while its body is executing.
    task->running = true;
    task->current.resume();
    task->running = false;
    // Errors are reported before finishTask(), which moves the top routine out and releases the
    // promise holding the exception.
    if (task->finished) {
        auto& promise = task->top.handle().promise();
        if (promise.error) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(promise.error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            const std::string owner = task->owner->alive() ? task->owner->typeName() + " on '" +
                                                                 task->owner->node().name() + "'"
                                                           : "a destroyed behaviour";
            log::error("Exception in a routine of " + owner + ": " + what);
        }
    }
    // Also completes a stop that was requested while the body was running.
    if (task->finished || task->stopped)
        finishTask(*task);
}

void World::finishTask(RoutineTask& task) {
    task.stopped = true;
    if (task.running)
        return;
    // Releasing the frame may run destructors of the routine's locals (requests cancel here).
    Routine frame = std::move(task.top);
    // Cleared because the handle would dangle once the local frame is released at the end of this
    // function.
    task.current = {};
    needsCompaction_ = true;
}

void World::runRoutines(bool endOfFrame) {
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A shared copy, since the resumed routine may start others and reallocate routines_.
        std::shared_ptr<RoutineTask> task = routines_[i];
        if (task->stopped || task->finished)
            continue;
        if (!routineReady(*task, endOfFrame))
            continue;
        task->wait = Wait{};
        resume(task);
    }
}

// Stopped tasks stay in routines_ until compact() erases them.
void World::stopRoutinesOf(const Behaviour& owner) {
    for (const auto& task : routines_) {
        if (task->owner == &owner && !task->stopped)
            finishTask(*task);
    }
}

std::size_t World::runningRoutineCount() const {
    return static_cast<std::size_t>(std::count_if(
        routines_.begin(), routines_.end(), [](auto& t) { return !t->stopped && !t->finished; }));
}

}  // namespace korvel
