#include "engine/render/shader.h"

#include <map>
#include <memory>
#include <mutex>

namespace korvel {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;

    Registry() {
        const ShaderDescription builtIns[] = {
            {"Standard", 2000, true, false},
            {"Unlit/Color", 2000, false, false},
            {"Unlit/Texture", 2000, false, false},
            {"Unlit/Transparent", 3000, false, true},
            {"Legacy Shaders/Transparent/Diffuse", 3000, true, true},
            {"Sprites/Default", 3000, false, true},
            {"UI/Default", 3000, false, true},
            {"GUI/Text Shader", 3000, false, true},
        };
        for (const auto& d : builtIns)
            shaders.emplace(d.name, std::make_unique<Shader>(d));
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

const Shader* Shader::find(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.shaders.find(name);
    return it == r.shaders.end() ? nullptr : it->second.get();
}

const Shader* Shader::registerShader(ShaderDescription description) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.shaders.find(description.name);
    if (it != r.shaders.end())
        return it->second.get();
    std::string key = description.name;
    auto shader = std::make_unique<Shader>(std::move(description));
    const Shader* out = shader.get();
    r.shaders.emplace(std::move(key), std::move(shader));
    return out;
}

}  // namespace korvel
