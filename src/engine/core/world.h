#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/event.h"
#include "engine/core/input.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/render/render_settings.h"
#include "engine/render/shader_registry.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"
#include "engine/scene/node_template.h"
#include "engine/scene/scene_manager.h"
#include "engine/tween/tween_manager.h"

namespace korvel {

// Points of a frame where engine services hook in, in the order they run.
enum class FramePhase {
    Input,       // the host's input for this frame is applied
    Update,      // after behaviours' update (tweens, media)
    LateUpdate,  // after behaviours' late update
    EndOfFrame,  // after end-of-frame routines and deferred destroys
};

// Owns the scene and advances it one frame at a time. A frame `step(dt)` runs: input, the
// main-thread queue, start of new behaviours, fixed updates as often as the fixed step fits,
// timers, routines, start of behaviours created since, update, tweens, late update,
// end-of-frame routines, deferred destroys, the EndOfFrame hook, then a pending scene load.
class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void step(float dt);

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    MainThreadQueue& mainThreadQueue() { return queue_; }
    Random& random() { return random_; }
    Application& application() { return application_; }
    TweenManager& tweens() { return tweens_; }
    // What the host reported for this frame; refreshed before the Input phase.
    Input& input() { return input_; }
    const Input& input() const { return input_; }
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    RenderSettings& renderSettings() { return renderSettings_; }
    const RenderSettings& renderSettings() const { return renderSettings_; }
    // The shaders this world's materials may name: the built-in ones and its effects' own.
    ShaderRegistry& shaders() { return shaders_; }
    const ShaderRegistry& shaders() const { return shaders_; }
    SceneManager& sceneManager() { return sceneManager_; }

    // Top nodes of the scene are the children of this hidden root.
    Node& sceneRoot() { return *root_; }
    const Node& sceneRoot() const { return *root_; }
    Node& createNode(std::string name, Node* parent = nullptr);
    // First active node of that name in the whole scene.
    Node* find(std::string_view name) const;

    // Builds a copy of the template under `parent`; behaviours awake once the whole tree exists.
    Node& instantiate(const NodeTemplate& nodeTemplate, Node* parent = nullptr);
    // Copies an existing tree (components without `clone` are left out).
    Node& instantiate(const Node& original, Node* parent = nullptr);

    // While a build scope is open, new components wait with their awake/onEnable until the
    // outermost scope closes; then every built node activates in tree order.
    class BuildScope {
      public:
        explicit BuildScope(World& world, Node& root);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        World& world_;
        Node& root_;
    };

    // Deferred to the end of the frame, as the engine does.
    void destroy(Node& node);
    void destroy(Component& component);
    void destroyImmediate(Node& node);
    void destroyImmediate(Component& component);

    Subscription onPhase(FramePhase phase, std::function<void()> fn);

    // Sends the application's pause and focus notices to every live behaviour.
    void setApplicationPaused(bool paused);
    void setApplicationFocused(bool focused);
    void notifyApplicationQuit();

    // Services the host provides to the system (HTTP client, settings, AR platform...), found by
    // type. The world does not own them; the host keeps them alive longer than the world.
    template <class T>
    void setService(T* service) {
        services_[std::type_index(typeid(T))] = service;
    }
    template <class T>
    T* service() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

    std::size_t behaviourCount() const;
    std::size_t runningRoutineCount() const;

  private:
    friend class Node;
    friend class Behaviour;
    friend class Component;
    friend class Transform;

    struct Timer {
        Behaviour* owner;
        std::shared_ptr<ObjectLife> ownerLife;
        std::string name;
        std::function<void()> fn;
        std::int64_t dueNs;
        std::int64_t periodNs;
        bool cancelled = false;
    };

    void componentAttached(Component& component);
    void refreshSubtree(Node& node);
    void refresh(Behaviour& behaviour);
    void startPass();
    // Calls `hook` on every started live behaviour, in creation order.
    void runStarted(void (Behaviour::*hook)());
    // Calls `hook` on every live behaviour (the application's pause, focus and quit notices).
    void notifyLive(const std::function<void(Behaviour&)>& hook);
    void runTimers();
    void runRoutines(bool endOfFrame);
    bool routineReady(const RoutineTask& task, bool endOfFrame) const;
    void resume(const std::shared_ptr<RoutineTask>& task);
    void finishTask(RoutineTask& task);
    void runDeferredDestroys();
    void destroyNow(Node& node);
    void destroyNow(Component& component);
    void compact();

    RoutineHandle startRoutine(Behaviour& owner, Routine routine);
    void stopRoutinesOf(const Behaviour& owner);
    void addTimer(Behaviour& owner, std::string name, std::function<void()> fn, float delay,
                  float period);
    void cancelTimers(const Behaviour& owner, const std::string* name);
    bool hasTimers(const Behaviour& owner, const std::string* name) const;

    Time time_;
    MainThreadQueue queue_;
    Random random_;
    Application application_;
    TweenManager tweens_;
    std::unique_ptr<Node> root_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Timer> timers_;
    std::vector<std::shared_ptr<RoutineTask>> routines_;
    std::vector<Ref<Node>> pendingNodes_;
    std::vector<Ref<Component>> pendingComponents_;
    std::unordered_map<std::type_index, void*> services_;
    int buildDepth_ = 0;
    bool needsCompaction_ = false;
    Event<> phaseEvents_[4];
    Input input_;
    Screen screen_;
    RenderSettings renderSettings_;
    ShaderRegistry shaders_;
    SceneManager sceneManager_{*this};
};

}  // namespace korvel
