#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvel {

// Shared liveness record: weak handles read it to know whether their object still exists.
struct ObjectLife {
    bool alive = true;
};

// Base of everything the world can destroy: nodes, components, assets. Copying an object makes a
// new identity.
class Object {
  public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    std::uint64_t instanceId() const { return id_; }
    // False from the moment the world carried out its destruction.
    bool alive() const { return life_->alive; }
    const std::shared_ptr<ObjectLife>& life() const { return life_; }

  protected:
    // Marks the object dead for every handle; called just before it is released.
    void markDestroyed() { life_->alive = false; }

  private:
    std::uint64_t id_;
    std::shared_ptr<ObjectLife> life_;
};

// Weak handle that reads as null once its object is destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}           // NOLINT: a null handle converts implicitly
    Ref(T* object) : ptr_(object) {  // NOLINT: handles are taken implicitly, as references are
        if (object)
            life_ = object->life();
    }
    Ref(T& object) : Ref(&object) {}  // NOLINT
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        life_.reset();
        ptr_ = nullptr;
    }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return get() == other.get();
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* other) const { return get() == other; }

  private:
    std::shared_ptr<ObjectLife> life_;
    T* ptr_ = nullptr;
};

}  // namespace korvel
