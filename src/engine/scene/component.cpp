/*
 * Reaches transform, world and name through the owning node, so these calls need a component that
 * is already attached.
 */
#include "engine/scene/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/world.h"
#include "engine/scene/node.h"

namespace korvel {

Transform& Component::transform() const {
    return node_->transform();
}

World& Component::world() const {
    return node_->world();
}

const std::string& Component::name() const {
    return node_->name();
}

void Component::setEnabled(bool enabled) {
    // Setting the same value again returns early, so the hook runs on real changes only.
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    enabledChanged();
}

std::string Component::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // `__cxa_demangle` allocates its result with malloc, hence `std::free` as the deleter. If it
    // fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (name.starts_with("korvel::"))
        name.erase(0, 8);
    return name;
}

}  // namespace korvel
