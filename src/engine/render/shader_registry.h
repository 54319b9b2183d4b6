#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/render/shader.h"

namespace korvel {

// The shaders a world knows: the engine's built-in ones, then those its effects registered.
// Each world has its own, so that what one registers is never seen by another. A registered
// shader lives as long as the registry, which keeps `const Shader*` handles valid meanwhile.
class ShaderRegistry {
  public:
    ShaderRegistry() = default;
    ShaderRegistry(const ShaderRegistry&) = delete;
    ShaderRegistry& operator=(const ShaderRegistry&) = delete;

    // A built-in or registered shader; null when there is none of that name.
    const Shader* find(std::string_view name) const;
    // Registers a shader, or returns the one already known under that name unchanged.
    const Shader* registerShader(ShaderDescription description);

  private:
    // Model imports make materials off the main thread.
    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders_;
};

}  // namespace korvel
