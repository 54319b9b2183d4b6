/*
 * Forwards timers, routines and enable changes to the world, with this behaviour passed along as
 * the owner. The overloads without a timer name pass null in its place.
 */
#include "engine/scene/behaviour.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/node.h"

namespace korvel {

Behaviour::~Behaviour() = default;

void Behaviour::enabledChanged() {
    // A node already marked dead is on its way out, so its behaviours are not refreshed any more.
    if (node().alive())
        world().refresh(*this);
}

void Behaviour::invoke(std::string name, std::function<void()> fn, float delay) {
    world().addTimer(*this, std::move(name), std::move(fn), delay, -1.0f);
}

void Behaviour::invokeRepeating(std::string name, std::function<void()> fn, float delay,
                                float period) {
    // `invoke` passes a period of -1, so a negative period is raised to 0 here to keep repeating
    // timers distinct from it: -0.5 becomes 0.
    world().addTimer(*this, std::move(name), std::move(fn), delay, std::max(period, 0.0f));
}

void Behaviour::cancelInvoke() {
    world().cancelTimers(*this, nullptr);
}

void Behaviour::cancelInvoke(const std::string& name) {
    world().cancelTimers(*this, &name);
}

bool Behaviour::isInvoking() const {
    return world().hasTimers(*this, nullptr);
}

bool Behaviour::isInvoking(const std::string& name) const {
    return world().hasTimers(*this, &name);
}

RoutineHandle Behaviour::startRoutine(Routine routine) {
    if (destroyed_ || !node().activeInHierarchy()) {
        log::error("Routine couldn't be started because the node '" + node().name() +
                   "' is inactive");
        return {};
    }
    return world().startRoutine(*this, std::move(routine));
}

void Behaviour::stopRoutine(const RoutineHandle& handle) {
    // The handle is weak: a routine that is already gone, or one owned by another behaviour, is
    // left alone.
    auto task = handle.lock();
    if (!task || task->owner != this)
        return;
    task->stopped = true;
    // A routine stopping itself is still running here, so it only gets the flag.
    if (!task->running)
        world().finishTask(*task);
}

void Behaviour::stopAllRoutines() {
    world().stopRoutinesOf(*this);
}

}  // namespace korvel
