/*
 * Advances a scene frame by frame and keeps the lifecycle of its behaviours in order. Attaching a
 * behaviour lists it; refresh then awakes and enables it, startPass starts it, and runStarted
 * calls its update hooks only while it is both live and started. An open BuildScope holds refresh
 * back until the whole tree exists. Hooks may add or destroy behaviours during a pass, so passes
 * go by index up to a count taken beforehand and skip null entries.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world_internals.h"

namespace korvel {

using namespace world_internals;

namespace {

// Bounds the catch-up after a slow frame: at a fixed step of 0.02 s, eight steps cover 0.16 s, so
// a 0.5 s frame drops the other 0.34 s.
constexpr int kMaxFixedStepsPerFrame = 8;

}  // namespace

World::World() : root_(std::make_unique<Node>(*this, "__scene_root__")) {}

World::~World() {
    // Top nodes go first, with their behaviours told, then whatever routines remain.
    while (!root_->children().empty())
        destroyNow(*root_->children().back());
    routines_.clear();
    timers_.clear();
    // Released here while the other members still exist; left to member order, the root would
    // outlive the scene manager, screen and input.
    root_.reset();
}

Node& World::createNode(std::string name, Node* parent) {
    Node& owner = parent ? *parent : *root_;
    auto node = std::make_unique<Node>(*this, std::move(name));
    node->parent_ = &owner;
    // The node sits on the heap behind its unique_ptr, so this reference stays good when the
    // children vector grows.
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
    // Nested scopes only count down; the outermost one refreshes its own root, unless that node
    // died during the build.
    if (--world_.buildDepth_ == 0 && root_.alive())
        world_.refreshSubtree(root_);
}

Node& World::instantiate(const NodeTemplate& nodeTemplate, Node* parent) {
    Node& root = createNode(nodeTemplate.name, parent);
    {
        // The inner block closes the scope before the return, so the caller receives a node whose
        // behaviours have already been refreshed, unless an outer scope is still open.
        BuildScope scope(*this, root);
        if (nodeTemplate.build)
            nodeTemplate.build(root);
    }
    return root;
}

namespace {

void copyTree(World& world, const Node& from, Node& to) {
    // Copies the node's own flag, not the inherited state, so a clone of an active node under an
    // inactive parent is active elsewhere.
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
    // The enum value is the index into phaseEvents_, so a new phase needs a larger array too.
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

// Brings a behaviour in line with its node and enabled flag. Each flag is set before its hook
// runs, so a hook that leads back here does not fire twice. Awake needs only an active node; a
// disabled behaviour still gets it.
void World::refresh(Behaviour& b) {
    if (buildDepth_ > 0 || b.destroyed_)
        return;
    Node& node = b.node();
    const bool nodeActive = node.activeInHierarchy();
    if (!b.awoken_ && nodeActive) {
        b.awoken_ = true;
        b.awake();
    }
    // Activity is read again because awake may have deactivated the node or destroyed the
    // behaviour.
    const bool shouldBeLive = b.enabled() && node.activeInHierarchy() && !b.destroyed_;
    if (shouldBeLive && !b.live_) {
        b.live_ = true;
        b.onEnable();
    } else if (!shouldBeLive && b.live_) {
        b.live_ = false;
        b.onDisable();
    }
    // Only an inactive node stops routines here; disabling the behaviour alone does not.
    if (!node.activeInHierarchy())
        stopRoutinesOf(b);
}

void World::refreshSubtree(Node& node) {
    if (buildDepth_ > 0)
        return;
    std::vector<Node*> nodes;
    collectSubtree(node, nodes);
    // Collected before any hook runs, since hooks can change the tree; the weak references let
    // destroyed behaviours be skipped.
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
    // The negated comparison also catches NaN. A bad step still runs a full frame, with no time
    // passing.
    if (!(dt >= 0.0f) || !std::isfinite(dt))
        dt = 0.0f;
    time_.unscaledDeltaTime_ = dt;
    time_.deltaTime_ = dt * time_.timeScale_;
    time_.unscaledNs_ += toNanoseconds(dt);
    const std::int64_t scaledStep = toNanoseconds(time_.deltaTime_);
    time_.scaledNs_ += scaledStep;
    ++time_.frameCount_;

    // Input gets unscaled time, so its clock keeps moving while the time scale is zero.
    input_.beginFrame(time_.unscaledNanoseconds() * 1e-9);
    phaseEvents_[static_cast<int>(FramePhase::Input)].raise();
    queue_.drain();
    startPass();

    // Fixed updates catch up with scaled time, a bounded number of times a frame.
    time_.fixedAccumulatorNs_ += scaledStep;
    const std::int64_t fixedNs = toNanoseconds(time_.fixedDeltaTime_);
    int fixedSteps = 0;
    // With 0.02 s steps, a 0.05 s frame runs two and carries about 0.01 s over, so the next such
    // frame runs three. The tolerance keeps a rounding error from delaying a step that is due.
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
    // Gives behaviours created by fixed updates, timers or routines their start before their first
    // update in this same frame.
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
    // Carries out destroys requested since the first run, by EndOfFrame subscribers for example,
    // before the frame ends.
    runDeferredDestroys();
    compact();
}

void World::startPass() {
    // Behaviours that a start() attaches wait for the next start pass.
    const std::size_t count = behaviours_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->live_ && !b->started_) {
            b->started_ = true;
            b->start();
        }
    }
}

std::size_t World::behaviourCount() const {
    return static_cast<std::size_t>(
        std::count_if(behaviours_.begin(), behaviours_.end(), [](auto* b) { return b; }));
}

void World::setApplicationPaused(bool paused) {
    // Set before the notices go out, so hooks already read the new state.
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
        // Checked at each behaviour's turn, because an earlier hook in this pass may have disabled
        // it.
        if (b && b->live_ && b->started_)
            (b->*hook)();
    }
}

}  // namespace korvel
