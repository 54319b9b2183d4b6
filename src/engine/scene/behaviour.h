#pragma once

#include <functional>
#include <string>

#include "engine/core/routine.h"
#include "engine/scene/component.h"

namespace korvel {

// A scripted component. The world calls its hooks in the usual engine order: `awake` when its node
// first becomes active, `onEnable`/`onDisable` as it becomes live or not (enabled and active in
// hierarchy), `start` once before its first update, then `fixedUpdate`, `update`, `lateUpdate`
// every frame while live, and `onDestroy` when it is destroyed after having awoken.
class Behaviour : public Component {
  public:
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other) {}
    ~Behaviour() override;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationFocus(bool /*focused*/) {}
    virtual void onApplicationQuit() {}

    bool isActiveAndEnabled() const { return live_; }

    // Timers, in scaled time; they keep running while the behaviour is disabled and end with it.
    void invoke(std::function<void()> fn, float delay) { invoke({}, std::move(fn), delay); }
    void invoke(std::string name, std::function<void()> fn, float delay);
    void invokeRepeating(std::function<void()> fn, float delay, float period) {
        invokeRepeating({}, std::move(fn), delay, period);
    }
    void invokeRepeating(std::string name, std::function<void()> fn, float delay, float period);
    void cancelInvoke();
    void cancelInvoke(const std::string& name);
    bool isInvoking() const;
    bool isInvoking(const std::string& name) const;

    // Runs the routine at once up to its first wait; it resumes in later frames and stops when
    // this behaviour is destroyed or its node deactivated. On an inactive node nothing starts.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(const RoutineHandle& handle);
    void stopAllRoutines();

  protected:
    void enabledChanged() override;

  private:
    friend class World;
    bool awoken_ = false;
    bool live_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    std::size_t slot_ = 0;
};

}  // namespace korvel
