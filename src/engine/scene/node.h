/*
 * Declares the scene node and its typed component searches. Each node owns its components and
 * children through unique pointers, while the links back to parent and world are plain pointers.
 * The searches test components with `dynamic_cast` and skip those marked dead, so results hold
 * living objects only at the moment of the call. The component-side search templates are defined
 * at the end, where Node is complete.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/transform.h"

namespace korvel {

class World;

// A scene node: name, active flag, transform, components and children. Nodes are owned by their
// parent (top nodes by the world's scene root) and destroyed through `World::destroy`.
class Node : public Object {
  public:
    Node(World& world, std::string name);
    Node(const Node&) = delete;
    ~Node() override;

    World& world() const { return *world_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    // Kept when a scene is replaced.
    bool surviveSceneLoad = false;
    int layer = 0;
    std::string tag;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Parent node, or null for a top node of the scene.
    Node* parent() const;
    std::size_t childCount() const { return children_.size(); }
    // Throws `std::out_of_range` when the index is not below `childCount`.
    Node& child(std::size_t index) const { return *children_.at(index); }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    // Descendant by relative path "a/b/c", inactive nodes included.
    Node* find(std::string_view path) const;
    // First node named `name` in this subtree (depth first, this node included).
    Node* findInDescendants(std::string_view name, bool includeInactive = true);

    Node& createChild(std::string name);

    // The component's constructor runs before `attach` sets its node, so it must not call
    // `node()`, `world()` or `name()`. The returned reference is not owned by the caller.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    // Takes ownership and links the component to this node, then tells the world. The pointer must
    // not be null.
    void attach(std::unique_ptr<Component> component);

    // T may also be a base class or an interface such as MessageTarget, provided it has `alive()`;
    // the first match in attachment order wins.
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->alive())
                return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->alive())
                out.push_back(t);
        }
        return out;
    }
    // Depth first, this node first; inactive subtrees are skipped unless asked for.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        // Looks at the whole ancestor chain, so a search started below an inactive node finds
        // nothing unless `includeInactive` is set.
        if (!includeInactive && !activeInHierarchy())
            return nullptr;
        if (auto* t = getComponent<T>())
            return t;
        for (const auto& child : children_) {
            if (auto* t = child->getComponentInChildren<T>(includeInactive))
                return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        // The pointers are a snapshot and do not own anything. Keep a Ref instead when a component
        // may be destroyed before its use.
        std::vector<T*> out;
        collectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    T* getComponentInParent() const {
        // Starts at this node and goes up whether nodes are active or not. `parent()` returns null
        // for a top node, so the climb ends before the scene root.
        for (const Node* n = this; n; n = n->parent()) {
            if (auto* t = n->getComponent<T>())
                return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool destroyRequested() const { return destroyRequested_; }

  private:
    friend class World;
    // Transform moves nodes between parents and reorders siblings, so it edits `parent_` and
    // `children_` directly.
    friend class Transform;

    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy())
            return;
        for (auto* t : getComponents<T>())
            out.push_back(t);
        for (const auto& child : children_)
            child->collectInChildren(out, includeInactive);
    }

    World* world_;
    std::string name_;
    // Own flag only; a node with true here is still inactive in the hierarchy if an ancestor has
    // false.
    bool active_ = true;
    bool destroyRequested_ = false;
    Transform transform_;
    // Not owning. For a top node this is the scene root, unlike what `parent()` reports.
    Node* parent_ = nullptr;
    // Kept in attachment order, which decides what `getComponent` returns first.
    std::vector<std::unique_ptr<Component>> components_;
    // The order is the sibling order that `Transform::setSiblingIndex` changes and depth-first
    // searches follow.
    std::vector<std::unique_ptr<Node>> children_;
};

// These forwards dereference `node_` and so need an attached component.
template <class T>
T* Component::getComponent() const {
    return node_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return node_->getComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::getComponentsInChildren(bool includeInactive) const {
    return node_->getComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
    return node_->getComponentInParent<T>();
}

}  // namespace korvel
