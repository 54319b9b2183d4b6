/*
 * Builds the waits that routines co_await and passes control between nested coroutines. A task's
 * `current` names its innermost coroutine: attaching a child points it at the child, and the
 * child's final suspend points it back at the parent.
 */
#include "engine/core/routine.h"

#include "engine/core/world.h"

namespace korvel {

Wait nextFrame() {
    return Wait{Wait::Kind::NextFrame, 0.0, {}};
}

Wait seconds(double s) {
    return Wait{Wait::Kind::Seconds, s, {}};
}

Wait secondsRealtime(double s) {
    return Wait{Wait::Kind::SecondsRealtime, s, {}};
}

Wait endOfFrame() {
    return Wait{Wait::Kind::EndOfFrame, 0.0, {}};
}

Wait until(std::function<bool()> predicate) {
    return Wait{Wait::Kind::Until, 0.0, std::move(predicate)};
}

Wait waitFor(RoutineHandle handle) {
    return until([handle] { return !handle.isRunning(); });
}

// Returning the parent's handle resumes it directly, without deepening the call stack. A top
// routine has no parent, so its task finishes and control returns to whoever resumed it.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& promise = h.promise();
    if (promise.parent) {
        promise.task->current = promise.parent;
        return promise.parent;
    }
    promise.task->finished = true;
    return std::noop_coroutine();
}

void Routine::promise_type::suspendOn(const Wait& wait) {
    task->suspendOn(wait);
}

std::coroutine_handle<> Routine::attachAsChild(RoutineTask* task, std::coroutine_handle<> parent) {
    handle_.promise().task = task;
    handle_.promise().parent = parent;
    task->current = handle_;
    return handle_;
}

void RoutineTask::suspendOn(const Wait& w) {
    wait = w;
    waitFrame = world->time().frameCount();
    // The start must come from the clock the wait is measured in.
    waitStartNs = w.kind == Wait::Kind::SecondsRealtime ? world->time().unscaledNanoseconds()
                                                        : world->time().scaledNanoseconds();
}

}  // namespace korvel
