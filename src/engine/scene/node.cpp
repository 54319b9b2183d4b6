/*
 * Implements the node tree: ownership of children and components, path and name lookup, and the
 * active state derived from the ancestors. Changes that matter to running components are reported
 * to the world, which updates them.
 */
#include "engine/scene/node.h"

#include "engine/core/world.h"

namespace korvel {

Node::Node(World& world, std::string name)
    : world_(&world), name_(std::move(name)), transform_(*this) {}

Node::~Node() {
    // Marked dead first, so handles to this node already read null while its children and
    // components are being destroyed.
    markDestroyed();
    // Children and components go first so that nothing outlives the node it points at.
    children_.clear();
    components_.clear();
}

Node* Node::parent() const {
    // A top node's `parent_` is the scene root, which is hidden from callers here.
    return parent_ && parent_ != &world_->sceneRoot() ? parent_ : nullptr;
}

bool Node::activeInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_) {
        if (!n->active_)
            return false;
    }
    return true;
}

void Node::setActive(bool active) {
    if (active_ == active)
        return;
    const bool wasActive = activeInHierarchy();
    active_ = active;
    // Under an inactive ancestor the flag changes but the effective state does not, so the world
    // has nothing to refresh.
    if (wasActive != activeInHierarchy())
        world_->refreshSubtree(*this);
}

// An empty path gives this node itself, and empty parts are skipped, so "a//b" equals "a/b". The
// first living child with a matching name is taken without backtracking: with two children named
// "a", "a/b" looks only in the first.
Node* Node::find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty())
            continue;
        const Node* next = nullptr;
        for (const auto& child : current->children_) {
            if (child->name_ == part && child->alive()) {
                next = child.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return const_cast<Node*>(current);
}

Node* Node::findInDescendants(std::string_view name, bool includeInactive) {
    // Checks the own flag rather than the whole chain, so inactive ancestors above the starting
    // node do not hide the subtree.
    if (!includeInactive && !active_)
        return nullptr;
    if (name_ == name)
        return this;
    for (const auto& child : children_) {
        if (auto* found = child->findInDescendants(name, includeInactive))
            return found;
    }
    return nullptr;
}

Node& Node::createChild(std::string name) {
    return world_->createNode(std::move(name), this);
}

void Node::attach(std::unique_ptr<Component> component) {
    component->node_ = this;
    Component& ref = *component;
    // Stored before the world is told, so the component is already findable on its node by then.
    // `ref` stays valid because the move transfers only the pointer.
    components_.push_back(std::move(component));
    world_->componentAttached(ref);
}

}  // namespace korvel
