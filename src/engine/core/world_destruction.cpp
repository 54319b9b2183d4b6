// Destroying nodes and components: at once, or at the end of the frame.
#include "engine/core/world.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/world_internals.h"

namespace korvel {

using namespace world_internals;

// Only queues the node. The flag drops a repeated request, and the root is refused, so it can
// never reach the pending list.
void World::destroy(Node& node) {
    if (node.destroyRequested_ || &node == root_.get())
        return;
    node.destroyRequested_ = true;
    pendingNodes_.emplace_back(node);
}

// Components carry no request flag, so one may be queued twice; the drain tests each entry before
// using it.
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
        // The batch is moved out because onDisable() and onDestroy() may call destroy() and append
        // to the pending list, which would upset a walk over it.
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

// Works in passes over the whole subtree: every onDisable() comes before the first onDestroy(),
// and the nodes are freed last.
void World::destroyNow(Node& node) {
    std::vector<Node*> nodes;
    collectSubtree(node, nodes);
    // Held as Refs and tested again in each pass, since a callback may destroy other behaviours in
    // the list.
    std::vector<Ref<Behaviour>> behaviours;
    for (Node* n : nodes) {
        n->destroyRequested_ = true;
        for (Behaviour* b : behavioursOf(*n))
            behaviours.emplace_back(b);
    }
    for (auto& b : behaviours) {
        if (b && b->live_) {
            // Cleared before the call, so a nested destroy from onDisable() does not call it a
            // second time.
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
        // The slot is emptied, not erased, so the slot_ of the other behaviours stays right until
        // compact() renumbers them.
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
    // Ownership leaves children_ before the node dies, so its destructor runs with the list
    // already consistent.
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

// Must not run while runRoutines() walks routines_ by index. Example: [A, null, B] becomes [A, B],
// and B's slot_ goes from 2 to 1.
void World::compact() {
    if (!needsCompaction_)
        return;
    needsCompaction_ = false;
    std::erase(behaviours_, nullptr);
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        behaviours_[i]->slot_ = i;
    std::erase_if(routines_, [](const auto& t) { return t->stopped && !t->running; });
}

}  // namespace korvel
