/*
 * Resolves shader names against the built-in table first and only then against the registered map,
 * under the mutex, so a registration cannot replace a built-in shader.
 */
#include "engine/render/shader_registry.h"

namespace korvel {

const Shader* ShaderRegistry::find(std::string_view name) const {
    if (const Shader* builtIn = Shader::builtIn(name))
        return builtIn;
    std::lock_guard lock(mutex_);
    auto it = shaders_.find(name);
    return it == shaders_.end() ? nullptr : it->second.get();
}

const Shader* ShaderRegistry::registerShader(ShaderDescription description) {
    if (const Shader* builtIn = Shader::builtIn(description.name))
        return builtIn;
    std::lock_guard lock(mutex_);
    if (auto it = shaders_.find(description.name); it != shaders_.end())
        return it->second.get();
    // The key is copied before the description, name included, is moved into the shader.
    std::string key = description.name;
    auto shader = std::make_unique<Shader>(std::move(description));
    const Shader* out = shader.get();
    shaders_.emplace(std::move(key), std::move(shader));
    return out;
}

}  // namespace korvel
