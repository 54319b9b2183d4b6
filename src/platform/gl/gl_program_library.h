#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace korvel {

class GlProgram;
class Shader;

// The GL program of each engine shader, compiled on first use. Effects give their shaders'
// fragment bodies with `add` (GLSL using the shared prelude, see gl_shader_sources.h); a shader
// without a program of its own is drawn as the closest built-in one (lit or unlit, by its
// description).
class GlProgramLibrary {
  public:
    GlProgramLibrary();
    ~GlProgramLibrary();
    GlProgramLibrary(const GlProgramLibrary&) = delete;
    GlProgramLibrary& operator=(const GlProgramLibrary&) = delete;

    // Replaces any earlier body for that shader name.
    void add(std::string shaderName, std::string fragmentBody);
    // Throws GlError when the body does not compile.
    const GlProgram& program(const Shader& shader);
    const GlProgram& program(std::string_view shaderName);
    std::size_t compiledCount() const { return programs_.size(); }

  private:
    std::map<std::string, std::string, std::less<>> bodies_;
    std::map<std::string, std::unique_ptr<GlProgram>, std::less<>> programs_;
};

}  // namespace korvel
