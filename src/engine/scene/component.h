#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/object.h"

namespace korvel {

class Node;
class Transform;
class World;

// Something attached to a node. Components are owned by their node.
class Component : public Object {
  public:
    Component() = default;
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
    ~Component() override = default;

    Node& node() const { return *node_; }
    Transform& transform() const;
    World& world() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Copy for cloning a node tree; components that cannot be copied return null and are left
    // out of the clone.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }
    // Type name for diagnostics and scene dumps.
    virtual std::string typeName() const;

    // The same searches as the node's, from this component's node.
    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;

  protected:
    virtual void enabledChanged() {}

  private:
    friend class Node;
    friend class World;
    Node* node_ = nullptr;
    bool enabled_ = true;
};

// Gives a copyable component its `clone`.
template <class Derived, class Base = Component>
class Cloneable : public Base {
  public:
    using Base::Base;
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace korvel
