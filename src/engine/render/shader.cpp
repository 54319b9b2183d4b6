/*
 * Finds a built-in shader by comparing the name, case included, with each entry of a small
 * constant table.
 */
#include "engine/render/shader.h"

#include <array>

namespace korvel {

const Shader* Shader::builtIn(std::string_view name) {
    // Built once, on the first call, even when several threads arrive together; the elements never
    // move, so the pointers returned below stay valid.
    static const std::array<Shader, 8> builtIns{
        Shader({"Standard", 2000, true, false}),
        Shader({"Unlit/Color", 2000, false, false}),
        Shader({"Unlit/Texture", 2000, false, false}),
        Shader({"Unlit/Transparent", 3000, false, true}),
        Shader({"Legacy Shaders/Transparent/Diffuse", 3000, true, true}),
        Shader({"Sprites/Default", 3000, false, true}),
        Shader({"UI/Default", 3000, false, true}),
        Shader({"GUI/Text Shader", 3000, false, true}),
    };
    for (const Shader& shader : builtIns)
        if (shader.name() == name)
            return &shader;
    return nullptr;
}

}  // namespace korvel
