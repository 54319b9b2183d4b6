/*
 * Picks a fragment body for a shader name, compiles it with the shared vertex shader on first
 * request and keeps the result. Bodies given through add come before built-in ones, and a name
 * with neither gets the Standard body.
 */
#include "platform/gl/gl_program_library.h"

#include "engine/render/shader.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_shader_sources.h"

namespace korvel {

// Defined here because destroying the map's unique_ptrs needs the full GlProgram type, which the
// header only declares.
GlProgramLibrary::GlProgramLibrary() = default;
GlProgramLibrary::~GlProgramLibrary() = default;

void GlProgramLibrary::add(std::string shaderName, std::string fragmentBody) {
    // Dropping the compiled program forces the new body to be compiled on next use. References to
    // the old program become invalid.
    programs_.erase(shaderName);
    bodies_[std::move(shaderName)] = std::move(fragmentBody);
}

const GlProgram& GlProgramLibrary::program(const Shader& shader) {
    if (bodies_.count(shader.name()) || !glsl::builtInBody(shader.name()).empty())
        return program(shader.name());
    if (shader.lit())
        return program("Standard");
    return program(shader.transparent() ? "Unlit/Transparent" : "Unlit/Texture");
}

const GlProgram& GlProgramLibrary::program(std::string_view shaderName) {
    if (auto it = programs_.find(shaderName); it != programs_.end())
        return *it->second;
    std::string body;
    if (auto it = bodies_.find(shaderName); it != bodies_.end())
        body = it->second;
    else if (auto builtIn = glsl::builtInBody(shaderName); !builtIn.empty())
        body = builtIn;
    else
        body = glsl::builtInBody("Standard");
    // If compiling throws, nothing is stored, so the next request tries again.
    auto compiled = std::make_unique<GlProgram>(glsl::vertexShader(), glsl::fragmentShader(body));
    return *programs_.emplace(std::string(shaderName), std::move(compiled)).first->second;
}

}  // namespace korvel
