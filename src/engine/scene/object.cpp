/*
 * Gives each object, copies included, its own id from an atomic counter starting at 1 and its own
 * life record, marked dead on destruction.
 */
#include "engine/scene/object.h"

#include <atomic>

namespace korvel {

namespace {

std::uint64_t nextInstanceId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Object::Object() : id_(nextInstanceId()), life_(std::make_shared<ObjectLife>()) {}

Object::Object(const Object&) : Object() {}

Object::~Object() {
    life_->alive = false;
}

}  // namespace korvel
