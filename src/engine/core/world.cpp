#include "engine/core/world.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/log.h"

namespace korvel {

namespace {

// Step sums are kept in integer nanoseconds so that fixed steps add up exactly; waits and timers
// accept this much rounding slack.
constexpr std::int64_t kToleranceNs = 1000;
constexpr int kMaxFixedStepsPerFrame = 8;

std::int64_t toNanoseconds(double s) {
    return static_cast<std::int64_t>(std::llround(s * 1e9));
}

void collectSubtree(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    for (const auto& child : node.children())
        collectSubtree(*child, out);
}

std::vector<Behaviour*> behavioursOf(Node& node) {
    std::vector<Behaviour*> out;
    for (const auto& c : node.components()) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()))
            out.push_back(b);
    }
    return out;
}

}  // namespace

World::World() : root_(std::make_unique<Node>(*this, "__scene_root__")) {}

World::~World() {
    // Top nodes go first, with their behaviours told, then whatever routines remain.
    while (!root_->children().empty())
        destroyNow(*root_->children().back());
    routines_.clear();
    timers_.clear();
    root_.reset();
}

Node& World::createNode(std::string name, Node* parent) {
    Node& owner = parent ? *parent : *root_;
    auto node = std::make_unique<Node>(*this, std::move(name));
    node->parent_ = &owner;
    Node& ref = *node;
    owner.children_.push_back(std::move(node));
    return ref;
}

Node* World::find(std::string_view name) const {
    for (const auto& top : root_->children()) {
        if (Node* found = top->findInDescendants(name, false))
            return found;
    }
    return nullptr;
}

World::BuildScope::BuildScope(World& world, Node& root) : world_(world), root_(root) {
    ++world_.buildDepth_;
}

World::BuildScope::~BuildScope() {
    if (--world_.buildDepth_ == 0 && root_.alive())
        world_.refreshSubtree(root_);
}

Node& World::instantiate(const NodeTemplate& nodeTemplate, Node* parent) {
    Node& root = createNode(nodeTemplate.name, parent);
    {
        BuildScope scope(*this, root);
        if (nodeTemplate.build)
            nodeTemplate.build(root);
    }
    return root;
}

namespace {

void copyTree(World& world, const Node& from, Node& to) {
    to.setActive(from.activeSelf());
    to.surviveSceneLoad = false;
    to.layer = from.layer;
    to.tag = from.tag;
    to.transform().setLocalPosition(from.transform().localPosition());
    to.transform().setLocalRotation(from.transform().localRotation());
    to.transform().setLocalScale(from.transform().localScale());
    for (const auto& c : from.components()) {
        if (!c->alive())
            continue;
        if (auto copy = c->clone()) {
            to.attach(std::move(copy));
        } else {
            log::warning("Component " + c->typeName() + " of '" + from.name() +
                         "' cannot be copied and is left out of the clone");
        }
    }
    for (const auto& child : from.children()) {
        if (!child->alive())
            continue;
        copyTree(world, *child, world.createNode(child->name(), &to));
    }
}

}  // namespace

Node& World::instantiate(const Node& original, Node* parent) {
    Node& root = createNode(original.name(), parent);
    {
        BuildScope scope(*this, root);
        copyTree(*this, original, root);
    }
    return root;
}

Subscription World::onPhase(FramePhase phase, std::function<void()> fn) {
    return phaseEvents_[static_cast<int>(phase)].subscribe(std::move(fn));
}

void World::componentAttached(Component& component) {
    auto* behaviour = dynamic_cast<Behaviour*>(&component);
    if (!behaviour)
        return;
    behaviour->slot_ = behaviours_.size();
    behaviours_.push_back(behaviour);
    if (buildDepth_ == 0)
        refresh(*behaviour);
}

void World::refresh(Behaviour& b) {
    if (buildDepth_ > 0 || b.destroyed_)
        return;
    Node& node = b.node();
    const bool nodeActive = node.activeInHierarchy();
    if (!b.awoken_ && nodeActive) {
        b.awoken_ = true;
        b.awake();
    }
    const bool shouldBeLive = b.enabled() && node.activeInHierarchy() && !b.destroyed_;
    if (shouldBeLive && !b.live_) {
        b.live_ = true;
        b.onEnable();
    } else if (!shouldBeLive && b.live_) {
        b.live_ = false;
        b.onDisable();
    }
    if (!node.activeInHierarchy())
        stopRoutinesOf(b);
}

void World::refreshSubtree(Node& node) {
    if (buildDepth_ > 0)
        return;
    std::vector<Node*> nodes;
    collectSubtree(node, nodes);
    std::vector<Ref<Behaviour>> todo;
    for (Node* n : nodes) {
        for (Behaviour* b : behavioursOf(*n))
            todo.emplace_back(b);
    }
    for (auto& b : todo) {
        if (b)
            refresh(*b);
    }
}

void World::step(float dt) {
    if (!(dt >= 0.0f) || !std::isfinite(dt))
        dt = 0.0f;
    time_.unscaledDeltaTime_ = dt;
    time_.deltaTime_ = dt * time_.timeScale_;
    time_.unscaledNs_ += toNanoseconds(dt);
    const std::int64_t scaledStep = toNanoseconds(time_.deltaTime_);
    time_.scaledNs_ += scaledStep;
    ++time_.frameCount_;

    input_.beginFrame(time_.unscaledNanoseconds() * 1e-9);
    phaseEvents_[static_cast<int>(FramePhase::Input)].raise();
    queue_.drain();
    startPass();

    // Fixed updates catch up with scaled time, a bounded number of times a frame.
    time_.fixedAccumulatorNs_ += scaledStep;
    const std::int64_t fixedNs = toNanoseconds(time_.fixedDeltaTime_);
    int fixedSteps = 0;
    while (time_.fixedAccumulatorNs_ + kToleranceNs >= fixedNs &&
           fixedSteps < kMaxFixedStepsPerFrame) {
        time_.fixedAccumulatorNs_ -= fixedNs;
        ++fixedSteps;
        time_.inFixed_ = true;
        runStarted(&Behaviour::fixedUpdate);
        time_.inFixed_ = false;
    }
    if (fixedSteps == kMaxFixedStepsPerFrame)
        time_.fixedAccumulatorNs_ = 0;

    runTimers();
    runRoutines(false);
    startPass();
    runStarted(&Behaviour::update);
    tweens_.update(time_.deltaTime(), time_.unscaledDeltaTime());
    phaseEvents_[static_cast<int>(FramePhase::Update)].raise();
    runStarted(&Behaviour::lateUpdate);
    phaseEvents_[static_cast<int>(FramePhase::LateUpdate)].raise();
    runRoutines(true);
    runDeferredDestroys();
    phaseEvents_[static_cast<int>(FramePhase::EndOfFrame)].raise();
    sceneManager_.endOfFrame();
    runDeferredDestroys();
    compact();
}

void World::startPass() {
    const std::size_t count = behaviours_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->live_ && !b->started_) {
            b->started_ = true;
            b->start();
        }
    }
}

void World::addTimer(Behaviour& owner, std::string name, std::function<void()> fn, float delay,
                     float period) {
    const std::int64_t periodNs = period < 0.0f ? -1 : toNanoseconds(period);
    timers_.push_back(Timer{&owner, owner.life(), std::move(name), std::move(fn),
                            time_.scaledNs_ + toNanoseconds(std::max(delay, 0.0f)), periodNs});
}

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
            timers_[i].cancelled = true;
        } else {
            // A repeating timer fires once a frame at most and keeps its own cadence.
            const std::int64_t period = std::max<std::int64_t>(timers_[i].periodNs, 1);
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
    routines_.push_back(task);
    RoutineHandle handle(task);
    resume(task);
    return handle;
}

bool World::routineReady(const RoutineTask& task, bool endOfFrame) const {
    const Wait& w = task.wait;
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
            return !w.predicate || w.predicate();
        case Wait::Kind::EndOfFrame:
            return true;
    }
    return false;
}

void World::resume(const std::shared_ptr<RoutineTask>& task) {
    task->running = true;
    task->current.resume();
    task->running = false;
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
    if (task->finished || task->stopped)
        finishTask(*task);
}

void World::finishTask(RoutineTask& task) {
    task.stopped = true;
    if (task.running)
        return;
    // Releasing the frame may run destructors of the routine's locals (requests cancel here).
    Routine frame = std::move(task.top);
    task.current = {};
    needsCompaction_ = true;
}

void World::runRoutines(bool endOfFrame) {
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<RoutineTask> task = routines_[i];
        if (task->stopped || task->finished)
            continue;
        if (!routineReady(*task, endOfFrame))
            continue;
        task->wait = Wait{};
        resume(task);
    }
}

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

std::size_t World::behaviourCount() const {
    return static_cast<std::size_t>(
        std::count_if(behaviours_.begin(), behaviours_.end(), [](auto* b) { return b; }));
}

void World::destroy(Node& node) {
    if (node.destroyRequested_ || &node == root_.get())
        return;
    node.destroyRequested_ = true;
    pendingNodes_.emplace_back(node);
}

void World::destroy(Component& component) {
    pendingComponents_.emplace_back(component);
}

void World::destroyImmediate(Node& node) {
    if (&node == root_.get() || !node.alive())
        return;
    destroyNow(node);
}

void World::destroyImmediate(Component& component) {
    if (component.alive())
        destroyNow(component);
}

void World::runDeferredDestroys() {
    // Destroys may request more destroys; keep going until none is left.
    while (!pendingNodes_.empty() || !pendingComponents_.empty()) {
        auto components = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (auto& c : components) {
            if (c)
                destroyNow(*c);
        }
        auto nodes = std::move(pendingNodes_);
        pendingNodes_.clear();
        for (auto& n : nodes) {
            if (n)
                destroyNow(*n);
        }
    }
}

void World::destroyNow(Node& node) {
    std::vector<Node*> nodes;
    collectSubtree(node, nodes);
    std::vector<Ref<Behaviour>> behaviours;
    for (Node* n : nodes) {
        n->destroyRequested_ = true;
        for (Behaviour* b : behavioursOf(*n))
            behaviours.emplace_back(b);
    }
    for (auto& b : behaviours) {
        if (b && b->live_) {
            b->live_ = false;
            b->onDisable();
        }
    }
    for (auto& b : behaviours) {
        if (b && b->awoken_ && !b->destroyed_) {
            b->destroyed_ = true;
            b->onDestroy();
        }
    }
    for (auto& b : behaviours) {
        if (!b)
            continue;
        b->destroyed_ = true;
        stopRoutinesOf(*b);
        cancelTimers(*b, nullptr);
        behaviours_[b->slot_] = nullptr;
        needsCompaction_ = true;
    }
    if (!node.alive())
        return;
    Node* parent = node.parent_;
    if (!parent)
        return;
    auto& siblings = parent->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& c) { return c.get() == &node; });
    if (it == siblings.end())
        return;
    std::unique_ptr<Node> owned = std::move(*it);
    siblings.erase(it);
    owned.reset();
}

void World::destroyNow(Component& component) {
    if (auto* b = dynamic_cast<Behaviour*>(&component)) {
        if (b->live_) {
            b->live_ = false;
            b->onDisable();
        }
        if (b->awoken_ && !b->destroyed_) {
            b->destroyed_ = true;
            b->onDestroy();
        }
        b->destroyed_ = true;
        stopRoutinesOf(*b);
        cancelTimers(*b, nullptr);
        behaviours_[b->slot_] = nullptr;
        needsCompaction_ = true;
    }
    if (!component.alive())
        return;
    auto& list = component.node().components_;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& c) { return c.get() == &component; });
    if (it == list.end())
        return;
    std::unique_ptr<Component> owned = std::move(*it);
    list.erase(it);
    owned.reset();
}

void World::compact() {
    if (!needsCompaction_)
        return;
    needsCompaction_ = false;
    std::erase(behaviours_, nullptr);
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        behaviours_[i]->slot_ = i;
    std::erase_if(routines_, [](const auto& t) { return t->stopped && !t->running; });
}

void World::setApplicationPaused(bool paused) {
    application_.isPaused = paused;
    notifyLive([paused](Behaviour& b) { b.onApplicationPause(paused); });
}

void World::setApplicationFocused(bool focused) {
    application_.isFocused = focused;
    notifyLive([focused](Behaviour& b) { b.onApplicationFocus(focused); });
}

void World::notifyApplicationQuit() {
    notifyLive([](Behaviour& b) { b.onApplicationQuit(); });
}

void World::notifyLive(const std::function<void(Behaviour&)>& hook) {
    // The live list is taken first: behaviours a hook creates wait for the next notice, and
    // those it destroys are skipped.
    std::vector<Ref<Behaviour>> live;
    for (Behaviour* b : behaviours_) {
        if (b && b->live_)
            live.emplace_back(b);
    }
    for (auto& b : live) {
        if (b)
            hook(*b);
    }
}

void World::runStarted(void (Behaviour::*hook)()) {
    // Behaviours added during the pass wait for the next frame.
    const std::size_t count = behaviours_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->live_ && b->started_)
            (b->*hook)();
    }
}

}  // namespace korvel
